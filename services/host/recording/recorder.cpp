#include "recording/recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <utility>

#include "recording/run_digest.h"

namespace homeport {

namespace {

constexpr std::string_view kReplayHint = "# homeport recording: replay it with  ";

}  // namespace

std::vector<std::string> recordedScreenRows(const Screen& screen) {
  std::vector<std::string> rows = screen.textGrid();
  for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  return rows;
}

PrinterState replayedPrinterState(const PortStatus& answer) {
  if (answer.ioError) return answer.paperEnd ? PrinterState::paperOut : PrinterState::fault;
  // A script has no state for a printer that is not there: the nearest is its fault.
  if (answer.unavailable) return PrinterState::fault;
  if (answer.busy || answer.timeOut) return PrinterState::offline;
  return PrinterState::ready;
}

// The run's own port, passed on whole. The replay's printer takes every byte it is
// offered, so whatever else this one answers the replay is told as the printer's
// state, at the time it was answered: the check point just before, in both runs, since
// the program's time moves only at check points. The printer asks the port only while
// its own state is ready; the state the replay has meanwhile is the recorder's, which
// every recorded printer line sets, the console's as the device's.
class RecordedPrinterPort final : public PrinterPort {
 public:
  RecordedPrinterPort(std::unique_ptr<PrinterPort> port, Recorder& recorder, const Clock& clock)
      : port_(std::move(port)), recorder_(recorder), clock_(clock) {}

  PortStatus send(std::uint8_t byte) override {
    const PortStatus answer = port_->send(byte);
    recorder_.printerAnswered(replayedPrinterState(answer), clock_.now());
    return answer;
  }
  void initialise() override { port_->initialise(); }
  void flush() override { port_->flush(); }
  // Only the live port says why it gave up; the replay's printer, off line by then,
  // takes the same time-out and the same error without asking its port.
  void timedOut() override { port_->timedOut(); }

 private:
  std::unique_ptr<PrinterPort> port_;
  Recorder& recorder_;
  const Clock& clock_;
};

std::unique_ptr<Recorder> Recorder::open(const std::string& path, std::string& error) {
  // Without waiting: a FIFO with no reader is refused rather than holding the start.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    error = "recording " + path + ": " +
            (errno == ENXIO ? std::string("a FIFO with no reader (start its reader first)") : std::strerror(errno));
    return nullptr;
  }
  // Then every line waits for the file to take it whole: a slow reader holds the run
  // up (a stall, recorded as one) rather than lose a line.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::unique_ptr<Recorder>(new Recorder(fd, path));
}

Recorder::~Recorder() { ::close(fd_); }

void Recorder::writeHeader(std::string_view program, std::string_view version, bool noPrinter, const WallTime& start) {
  writeLine(std::string(kReplayHint) + std::string(program) + " --headless --script FILE --verify");
  writeLine("recording " + std::string(program) + " " + std::string(version) + (noPrinter ? " --printer none" : ""));
  writeLine("clock " + wallTimeText(start));
}

std::unique_ptr<PrinterPort> Recorder::watchPrinter(std::unique_ptr<PrinterPort> port, const Clock& clock) {
  return std::make_unique<RecordedPrinterPort>(std::move(port), *this, clock);
}

void Recorder::carriedOut(const EventAction& action, Time at) {
  // A dump is not an input: a replay that wrote it would write over the run's own.
  if (std::holds_alternative<event::Snapshot>(action) || std::holds_alternative<event::ScreenText>(action)) {
    writeLine("# at " + timeText(std::max(at, last_)) + " " + commandLines(action).front());
    return;
  }
  if (const auto* printer = std::get_if<event::SetPrinter>(&action)) replayPrinter_ = printer->state;
  if (std::holds_alternative<event::End>(action)) endWritten_ = true;
  for (const std::string& line : commandLines(action)) writeAt(at, line);
}

void Recorder::stalled(Time at, Time by) { writeAt(at, commandLines(event::Stall{by}).front()); }

void Recorder::stepped(Time at, const WallTime& to) { writeAt(at, commandLines(event::SetClock{to}).front()); }

void Recorder::printerAnswered(PrinterState state, Time at) {
  if (state == replayPrinter_) return;
  replayPrinter_ = state;
  writeAt(at, commandLines(event::SetPrinter{state}).front());
}

// With its time, so that a recording cut short replays as far as its last printed line.
void Recorder::printerLine(std::uint64_t number, std::string_view line, Time at) {
  writeLine(std::string(kPrinterLineComment) + std::to_string(number) + " at " + timeText(at) + ": " +
            commentText(line));
}

void Recorder::finish(const Screen& screen, Time now, int programStatus, const RunDigest& digest) {
  if (!endWritten_) {
    const bool byItself = programStatus == 0 || programStatus == 1;
    writeAt(byItself ? now + 1 : now, commandLines(event::End{byItself ? 0 : programStatus}).front());
    endWritten_ = true;
  }
  const std::vector<std::string> rows = recordedScreenRows(screen);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    writeLine(std::string(kScreenRowComment) + std::to_string(i + 1) + ": " + commentText(rows[i]));
  }
  writeLine(digestText(digest));
}

void Recorder::writeAt(Time at, const std::string& command) {
  last_ = std::max(at, last_);
  writeLine("at " + timeText(last_) + " " + command);
}

void Recorder::writeLine(std::string line) {
  if (failure_) return;
  line += '\n';
  struct stat st {};
  const bool file = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  // One write takes the whole line but for a full disk or a signal; the rest is then
  // tried once more, for the reason, or for a pipe to have the line whole.
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int why = n < 0 ? errno : EIO;
    if (file && written > 0) takeBack(st.st_size, static_cast<off_t>(written));
    failure_ = "recording " + path_ + ": " + std::strerror(why) + "; it stops after its line " +
               std::to_string(lines_) + ", which it holds whole";
    return;
  }
  ++lines_;
}

// The start of a line went and the rest did not: the start goes again, so that the
// recording holds whole lines only. Not when something else wrote to the file
// meanwhile, whose bytes would go too.
void Recorder::takeBack(off_t lineStart, off_t written) {
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && st.st_size == lineStart + written) (void)::ftruncate(fd_, lineStart);
}

}  // namespace homeport
