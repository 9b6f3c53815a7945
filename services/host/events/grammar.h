// grammar: the commands of commands.h as text — one line each, as the console, the
// pipes and the house's broker speak them, and the script of timed lines that drives
// a run. One parser, so every source gets the same messages.
//
// Implemented features:
//   [x] one command a line; "#" starts a comment outside a quoted text; blank lines
//   [x] clock YYYY-MM-DD HH:MM:SS[.hh] — at most one, anywhere in the file
//   [x] at T axis|button|key|type|break|printer|snapshot|screen|end
//   [x] button B tap: down until the program has read it down once
//   [x] T in seconds with up to 10 decimals, taken exactly in clock units (to the
//       nearest unit beyond the millisecond, where a unit is about 0.84 ns, so that
//       ten decimals name every unit)
//   [x] a recording's own lines: at T stall S, at T clock DATE TIME, and its header
//       (recording PROGRAM VERSION) and last line (digest ...)
//   [x] \xNN in a quoted text: any byte, so that every key a keyboard gives has a
//       line (key "\x01" is Ctrl+A, key "\x00\x85" F11)
//   [x] end STATUS: a run ended from outside with its status (a signal, the time limit)
//   [x] every command written back as the lines that read as it, for a recording
//   [x] every fault reported with its line number, before anything runs
//
// The language itself, command by command, is in the README's section "Scripts".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/commands.h"
#include "timing.h"

namespace homeport {

struct ScriptEvent {
  Time time = 0;  // since the start of the run
  int line = 0;   // in the script's text, from 1
  EventAction action;
};

// What made a recording: the program, homeport's version, and whether the run had
// no printer port (--printer none), the one option that changes what the machine does.
struct RecordingHeader {
  std::string program;
  std::string version;
  bool noPrinter = false;
  int line = 0;  // in the script's text
};

// A run's outputs in one line: a SHA-256 over its printer bytes, its sound parts and
// its last screen, then each one's count and the start of its own SHA-256 (so that a
// replay that differs can say which), and the run's exit status.
struct RunDigest {
  std::string sha256;  // 64 lower-case hexadecimal digits
  std::uint64_t printerLines = 0;
  std::string printer;  // 8 digits each
  std::uint64_t soundParts = 0;
  std::string sound;
  std::string screen;
  int status = 0;
  friend bool operator==(const RunDigest&, const RunDigest&) = default;
};

// "digest SHA256 printer N lines H sound N parts H screen H status N": the line that
// --digest prints and a recording ends with.
std::string digestText(const RunDigest& digest);

struct Script {
  std::optional<WallTime> start;
  std::vector<ScriptEvent> events;  // in file order
  std::optional<RecordingHeader> recording;
  std::optional<RunDigest> digest;
  int digestLine = 0;
};

// Seconds such as "12", "0.25" or ".5" (up to 10 decimals) in clock units; nothing for
// anything else.
std::optional<Time> parseTime(std::string_view text);
// A time as the fewest decimals of a second that read back as exactly that time.
std::string timeText(Time t);

// Reads a script's text; throws ScriptError at the first faulty line.
Script parseScript(std::string_view text);

// A date and time as a clock line writes it: "2026-12-25 10:20:31.47".
std::string wallTimeText(const WallTime& t);

// The lines of the grammar, without "at T", that read back as `action`, in order: one
// line for most ("axis 0 72", "key F1", "type \"ok\\r\"", "stall 0.25"); keys that are
// not all printable characters or Enter take a key line each. A stall or a clock step
// reads back only after "at T", as scripts have them.
std::vector<std::string> commandLines(const EventAction& action);

// Reads one command of the grammar without "at T" ("axis 0 72", "key F1"), as the
// console and the pipes speak it: nothing for a blank or comment line; throws
// ScriptError, with `lineNumber`, for a faulty one, with the messages a script gets.
std::optional<EventAction> parseCommand(std::string_view line, int lineNumber = 0);

// The names the grammar gives a button ("A1") and a printer state ("paper-out").
std::string_view buttonName(Button button);
std::optional<Button> buttonNamed(std::string_view name);
std::string_view printerStateName(PrinterState state);
std::optional<PrinterState> printerStateNamed(std::string_view name);

// One console line: a command, or help or show; nothing for a blank or comment line;
// throws ScriptError (with `lineNumber`) for a wrong one, with the message a script
// gets for it.
std::optional<ConsoleCommand> parseConsoleCommand(std::string_view line, int lineNumber = 0);

// Reads and parses a script file; throws ScriptError, with line 0 when the file cannot
// be read.
Script loadScript(const std::string& path);

}  // namespace homeport
