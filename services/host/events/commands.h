// commands: the one vocabulary of outside events that every source of input speaks —
// a script, the console, the --console pipe, the house's broker, the window's panel
// and its game controllers: a sensor value, a button held or tapped, keys, Ctrl-Break,
// a printer state, a picture or text dump, the end of the run, and the console's two
// queries; and, in a recording, the clock's own steps and stalls.
// grammar.h reads them from text; carry_out.h applies them to the machine.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "gameport.h"
#include "machine.h"
#include "timing.h"

namespace homeport {

// A fault in a script: its line (0 when the file itself could not be read) and what
// is wrong. what() is the whole report: "script line N: ..." or "script FILE: ...".
class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, const std::string& message);
  int line() const { return line_; }
  const std::string& message() const { return message_; }
  // The message with the line's own bytes made safe to show (\xNN for control bytes).
  std::string shownMessage() const;

 private:
  int line_;
  std::string message_;
};

namespace event {
struct SetAxis {
  int axis = 0;
  std::optional<int> value;  // none: nothing connected
  friend bool operator==(const SetAxis&, const SetAxis&) = default;
};
struct SetButton {
  Button button = Button::a1;
  bool down = false;
  friend bool operator==(const SetButton&, const SetButton&) = default;
};
// A momentary press: down until the program has read it down once, then let go.
struct TapButton {
  Button button = Button::a1;
  friend bool operator==(const TapButton&, const TapButton&) = default;
};
// One key, or the keys of a typed text, each a key text as keyTextForName gives it.
struct TypeKeys {
  std::vector<std::string> keys;
  friend bool operator==(const TypeKeys&, const TypeKeys&) = default;
};
struct CtrlBreak {
  friend bool operator==(const CtrlBreak&, const CtrlBreak&) = default;
};
struct SetPrinter {
  PrinterState state = PrinterState::ready;
  friend bool operator==(const SetPrinter&, const SetPrinter&) = default;
};
struct Snapshot {
  std::string path;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};
struct ScreenText {
  std::string path;
  friend bool operator==(const ScreenText&, const ScreenText&) = default;
};
// The end of the run, as a closed window ends it; a run ended from outside with another
// status (a signal, the time limit) gives that status back in its recording.
struct End {
  int status = 0;
  friend bool operator==(const End&, const End&) = default;
};
// The program's time moved on at once by `by`: a live program held up too long (stopped,
// or behind a slow terminal) takes up its pace again from where it is. A recording's
// line, for scripts only.
struct Stall {
  Time by = 0;
  friend bool operator==(const Stall&, const Stall&) = default;
};
// From this moment the civil clock reads `to`: the live clock was stepped (summer time
// began or ended, a person or NTP set it). A recording's line, for scripts only.
struct SetClock {
  WallTime to;
  friend bool operator==(const SetClock&, const SetClock&) = default;
};
}  // namespace event

using EventAction =
    std::variant<event::SetAxis, event::SetButton, event::TapButton, event::TypeKeys, event::CtrlBreak,
                 event::SetPrinter, event::Snapshot, event::ScreenText, event::End, event::Stall, event::SetClock>;

enum class ConsoleQuery { help, show };
// A script's event, or one of the console's own queries.
struct ConsoleCommand {
  EventAction action;
  std::optional<ConsoleQuery> query;  // when given, the action is not used
};

}  // namespace homeport
