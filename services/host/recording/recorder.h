// recorder: a run's every input written down as it happens (--record FILE), as a script
// that a headless run of the same program replays to the same bytes, and that ends with
// the digest of the run's outputs for --verify to hold the replay against.
//
// Implemented features:
//   [x] the header: how to replay it, the program and its version, --printer none for a
//       run without a printer port, the civil clock at the start to the hundredth
//   [x] every command carried out, from every source, at the time it took effect and in
//       the order it was carried out; dumps as comments, since a replay writes no files
//   [x] the live clock's stalls and steps, at the program's time they were noticed
//   [x] the printer device's answers as printer states, where they change what the
//       replay's printer, which always takes its bytes, must be told
//   [x] each printed line as a comment as it ends; at the end the end line (with its
//       status for a run ended from outside), the last screen's rows and the digest
//   [x] each line one write(2) on O_APPEND, so that a killed run leaves whole lines
//   [x] a line the file took only in part is taken back (the file cut where it
//       began), and the recording stops there, told once at the end (status 1)
//   [ ] a headless port's own time-out, spent in real time while the virtual clock
//       stood, is recorded as the printer off line: its replay spends the printer's
//       time-out on its own clock, 20 s later than the recorded run
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "events/carry_out.h"
#include "events/grammar.h"
#include "printer.h"
#include "printer_port.h"
#include "screen.h"

namespace homeport {

// The last screen's rows as a recording keeps them, and as a replay's are held against
// them: the text grid with each row's trailing blanks left out.
std::vector<std::string> recordedScreenRows(const Screen& screen);

// The printer state that a replay is told for the device's answer to one byte: taken is
// ready, busy (or a destination stalled past the time-out) off line, an error fault, an
// error with the paper end out of paper.
PrinterState replayedPrinterState(const PortStatus& answer);

class Recorder final : public CommandListener, public ClockListener {
 public:
  // Opens `path` (checked beforehand as OutputKind::fresh) for appending: a FIFO must
  // have its reader already. nullptr, and the reason in `error`, when it cannot.
  static std::unique_ptr<Recorder> open(const std::string& path, std::string& error);
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // The recording's first lines, before any command: `noPrinter` when the run has no
  // printer port; `start` the civil time at the program's time 0.
  void writeHeader(std::string_view program, std::string_view version, bool noPrinter, const WallTime& start);

  // The run's printer port, passed on whole, its answers written as they change the
  // printer state a replay must have; `clock` gives their time. Recorded before the
  // machine takes the port.
  std::unique_ptr<PrinterPort> watchPrinter(std::unique_ptr<PrinterPort> port, const Clock& clock);

  void carriedOut(const EventAction& action, Time at) override;
  void stalled(Time at, Time by) override;
  void stepped(Time at, const WallTime& to) override;
  // A printed line as it ends, numbered from 1, without its CR LF.
  void printerLine(std::uint64_t number, std::string_view line, Time at);

  // The run is over at `now`. Its end line, unless one was carried out: at `now`, with
  // the status, for a run ended from outside (the time limit, a lost dump, a signal);
  // a unit of the clock later for a program that ended by itself (`programStatus` 0
  // or 1), so that a replay reaches the program's own end before it. Then the last
  // screen's rows and the digest line.
  void finish(const Screen& screen, Time now, int programStatus, const RunDigest& digest);

  // Why the recording stopped before its end, once it has: the file holds every line
  // up to there, whole.
  const std::optional<std::string>& failure() const { return failure_; }
  const std::string& path() const { return path_; }

 private:
  Recorder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  friend class RecordedPrinterPort;

  // The device answered `state` to a byte at `at`.
  void printerAnswered(PrinterState state, Time at);
  // "at T COMMAND", T never before the line above.
  void writeAt(Time at, const std::string& command);
  // One line, with one write.
  void writeLine(std::string line);
  void takeBack(off_t lineStart, off_t written);

  int fd_;
  std::string path_;
  Time last_ = 0;
  std::uint64_t lines_ = 0;  // written whole
  PrinterState replayPrinter_ = PrinterState::ready;
  bool endWritten_ = false;
  std::optional<std::string> failure_;
};

}  // namespace homeport
