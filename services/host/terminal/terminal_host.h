// terminal_host: the machine in a terminal, for a run over ssh or wherever no window
// can open. The screen is drawn in the terminal's colours on its alternate screen;
// the keys come from standard input in raw mode (from the terminal itself when
// standard input brings console commands).
//
// Implemented features:
//   [x] the most legible picture for the size: from 40 columns a column to a text
//       cell (boxes and lamps as upper-half blocks in their colours, every lamp in
//       its colour); from 80 columns the picture scaled, centred at 4:3, its labels
//       and readouts as close-set text; from 320 × 100 every pixel a half block
//   [x] below 40 × 25 a message in the middle, until the terminal grows
//   [x] 24-bit colour where COLORTERM says so, else the nearest of 256 where TERM
//       says so, else the sixteen basic colours (--colors overrides)
//   [x] a status line under the picture when there is a row to spare: the program,
//       the sensors, the printer, the console key and "Q quits"; without one "Q
//       quits" over the picture's last row in the first moment of a run
//   [x] the console: Ctrl+] opens a prompt at the bottom for the console commands,
//       with their messages and a history, the answers of show and help in a box
//       over the picture; the program runs on meanwhile
//   [x] only changed cells redrawn, at most 60 times a second; a full redraw on resize
//   [x] keys: printable bytes, UTF-8 characters of the font's code page, Enter, Tab,
//       Backspace, control codes, Esc (told from escape sequences by a short pause),
//       function and cursor keys with their modifiers, Alt chords
//   [x] Ctrl-C is Ctrl-Break: it never kills the program, which ends with Q; it
//       says so for a moment
//   [x] the sound card's volume: Ctrl+F9 down, Ctrl+F10 up, Ctrl+F8 mute, on the status line
//   [x] the terminal is restored on every way out: normal end, exception, exit(),
//       SIGTERM, SIGHUP, SIGQUIT, SIGPIPE (unless ignored) and fatal signals; Ctrl-Z
//       stops and resumes cleanly
//   [x] standard error is held while the alternate screen is up and shown after it,
//       so that messages of the run (an error report, a time limit) stay readable
//   [x] after an error end the last picture stays up until a key is pressed
//   [x] a script's events (sensors, buttons, keys) in real seconds
//   [ ] no sound of its own; the mode-2 screen of 80 columns is cut below 80 columns
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/machine_console.h"
#include "console/status_line.h"
#include "events/script_player.h"
#include "host.h"
#include "program.h"
#include "sound/volume_knob.h"
#include "terminal_colours.h"
#include "terminal_keys.h"
#include "terminal_picture.h"

namespace homeport {

struct TerminalSettings {
  ScriptPlayer* player = nullptr;  // a script's events, as their seconds come
  std::string title;               // the program's name
  Wiring wiring;                   // its sensors, for the console's show
  StatusLine* status = nullptr;    // the line under the picture, if any
  ColourDepth colours = ColourDepth::trueColour;
  bool keysFromTerminal = false;  // standard input is taken: read keys from /dev/tty
};

class TerminalHost final : public Host {
 public:
  // Takes over the terminal: raw mode, the alternate screen, the signals.
  explicit TerminalHost(TerminalSettings settings = {});
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  std::optional<Time> nextEventTime(Time now) override;
  void deliverDue(Machine& machine) override;
  void setVolumeKnob(VolumeKnob* knob) override { volume_ = knob; }
  // The picture is drawn on standard output.
  bool drawsOnStandardOutput() const override { return true; }
  // Draws the last picture; after an error end (status ≠ 0) waits for a key. Then
  // gives the terminal back.
  void programEnded(Machine& machine, int status) override;

 private:
  using Clock = std::chrono::steady_clock;

  void readKeys(Machine& machine, Clock::time_point now);
  void handleSignals(Machine& machine);
  void draw(Machine& machine);
  void drawPicture(const Screen& screen, std::string& out);
  void drawBottom(Machine& machine, std::string& out, const std::string* holdText = nullptr);
  void drawTooSmall(std::string& out) const;
  // How the picture lies on the terminal at its size.
  struct Layout {
    enum Mode { tooSmall, cells, scaled, pixels } mode = tooSmall;
    int columns = 0;  // terminal columns and rows of the picture
    int rows = 0;
    int top = 0;  // rows and columns before it
    int left = 0;
    friend bool operator==(const Layout&, const Layout&) = default;
  };
  void layOut(const Screen& screen);
  std::vector<std::vector<TerminalCell>> pictureCells(const Screen& screen) const;
  void tellBreak(Clock::time_point now);
  void measure();
  void giveBack();

  TerminalSettings settings_;
  VolumeKnob* volume_ = nullptr;
  std::string notice_;  // shown on the status line until noticeUntil_
  std::chrono::steady_clock::time_point noticeUntil_{};
  int input_ = 0;  // the file the keys come from
  MachineConsole console_;
  bool bottomDirty_ = true;
  TerminalKeyDecoder decoder_;
  bool inputOpen_ = true;
  bool watching_ = false;  // the clock's sleep ends on a key
  Clock::time_point lastInput_{};
  Clock::time_point lastByte_{};
  Clock::time_point lastDraw_{};

  int terminalColumns_ = 80;
  int terminalRows_ = 25;  // until measured: a file takes the whole picture
  Layout layout_;
  int pictureRows_ = 0;      // the picture's rows on the terminal (all of them when too small)
  std::string overlayText_;  // a notice over the picture's last row, without a status line
  bool overlayShown_ = false;
  Clock::time_point startNoticeUntil_{};
  bool fullRedraw_ = true;
  std::uint64_t drawnGeneration_ = 0;
  std::vector<std::vector<TerminalCell>> shown_;
  std::string statusShown_;
  bool active_ = false;
};

}  // namespace homeport
