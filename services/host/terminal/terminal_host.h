// terminal_host: the machine in a terminal, for a run over ssh or wherever no window
// can open. The screen is drawn with 24-bit colour on the terminal's alternate screen;
// the keys come from standard input in raw mode.
//
// Implemented features:
//   [x] the 40 × 25 (or 80 × 25) grid: text cells as characters, boxes and lamps as
//       upper-half blocks in their colours; two terminal columns to a cell when the
//       terminal is wide enough
//   [x] only changed cells redrawn, at most 30 times a second; a full redraw on resize
//   [x] keys: printable bytes, UTF-8 characters of the font's code page, Enter, Tab,
//       Backspace, control codes, Esc (told from escape sequences by a short pause),
//       function and cursor keys with their modifiers, Alt chords
//   [x] Ctrl-C is Ctrl-Break: it never kills the program, which ends with Q
//   [x] the terminal is restored on every way out: normal end, exception, exit(),
//       SIGTERM, SIGHUP, SIGQUIT and fatal signals; Ctrl-Z stops and resumes cleanly
//   [x] standard error is held while the alternate screen is up and shown after it,
//       so that messages of the run (an error report, a time limit) stay readable
//   [x] after an error end the last picture stays up until a key is pressed
//   [x] a script's events (sensors, buttons, keys) in real seconds
//   [ ] no sensor panel: axes and buttons come only from a script (--script); every
//       key belongs to the program
//   [ ] no pixels finer than a quarter cell; no sound
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"
#include "headless/script_player.h"
#include "terminal_keys.h"
#include "terminal_picture.h"

namespace homeport {

class TerminalHost final : public Host {
 public:
  // Takes over the terminal: raw mode, the alternate screen, the signals. `player`, if
  // given, delivers a script's events as their seconds come; `title` names the program
  // on the status line.
  explicit TerminalHost(ScriptPlayer* player = nullptr, std::string_view title = {});
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  std::optional<Time> nextEventTime(Time now) override;
  void deliverDue(Machine& machine) override;
  // Draws the last picture; after an error end (status ≠ 0) waits for a key. Then
  // gives the terminal back.
  void programEnded(Machine& machine, int status) override;

 private:
  using Clock = std::chrono::steady_clock;

  void readKeys(Machine& machine, Clock::time_point now);
  void handleSignals(Machine& machine);
  void draw(const Screen& screen);
  void drawStatus(std::string_view text);
  void measure();
  void drainHeldErrors();
  void giveBack();

  ScriptPlayer* player_;
  std::string title_;
  TerminalKeyDecoder decoder_;
  bool inputOpen_ = true;
  Clock::time_point lastInput_{};
  Clock::time_point lastByte_{};
  Clock::time_point lastDraw_{};

  int terminalColumns_ = 80;
  int terminalRows_ = 24;
  int columnsPerCell_ = 1;
  int gridColumns_ = 0;
  bool fullRedraw_ = true;
  std::uint64_t drawnGeneration_ = 0;
  std::vector<std::vector<TerminalCell>> shown_;
  std::string statusShown_;

  int heldErrorsRead_ = -1;  // the pipe that holds standard error, or -1
  int realStderr_ = -1;
  std::string heldErrors_;
  bool active_ = false;
};

}  // namespace homeport
