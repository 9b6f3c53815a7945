// machine_console: what a person (or another program) can say to the machine from
// outside while it runs: the script's commands without "at T", and two of the
// console's own — help, the commands in one screen, and show, the sensors, the
// buttons and the printer as the machine sees them. The prompt of the terminal and of
// the window, the command pipe and the house's broker all go through here.
//
// Implemented features:
//   [x] one parser for every source: the script's grammar and messages
//   [x] a dump that cannot be written is told to whoever asked and the run goes on
//   [x] help and show in lines of at most 40 columns, for the narrowest terminal
//   [ ] no "clock" line: the console cannot set the wall time of a running machine
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_prompt.h"
#include "headless/script.h"
#include "machine.h"
#include "program.h"

namespace homeport {

enum class ConsoleQuery { help, show };
// A script's event, or one of the console's own queries.
struct ConsoleCommand {
  EventAction action;
  std::optional<ConsoleQuery> query;  // when given, the action is not used
};

// One console line: nothing for a blank or comment line; throws ScriptError (with
// `lineNumber`) for a wrong one, with the message a script gets for it.
std::optional<ConsoleCommand> parseConsoleCommand(std::string_view line, int lineNumber = 0);

// What a command gives back to the one who typed it: a line for the prompt (a fault,
// a file written), and for help and show a page of lines.
struct ConsoleReply {
  std::string message;
  bool fault = false;  // the message says what went wrong
  std::vector<std::string> page;
};

// Carries a command out on the machine's thread. An end line throws ProgramExit{0},
// as everywhere else.
ConsoleReply carryOutAtConsole(const ConsoleCommand& command, Machine& machine, const Wiring& wiring);

// The page of help and of show.
std::vector<std::string> consoleHelp();
std::vector<std::string> machineReport(Machine& machine, const Wiring& wiring);

// The console as a host shows it: the prompt, and the page of the last help or show.
// A host hands it the keys typed while it is open; it carries each line out at once,
// on the machine's thread.
class MachineConsole {
 public:
  explicit MachineConsole(Wiring wiring) : wiring_(wiring) {}

  bool isOpen() const { return prompt_.isOpen(); }
  void open();
  void close();

  // One key while the console is open. True when it closed the console (the host
  // shows its picture whole again). An end line throws ProgramExit{0}.
  bool key(std::string_view keyText, Machine& machine);

  const ConsolePrompt& prompt() const { return prompt_; }
  const std::vector<std::string>& page() const { return page_; }
  // Goes up at every change of what the console shows.
  std::uint64_t generation() const { return generation_; }

 private:
  Wiring wiring_;
  ConsolePrompt prompt_;
  std::vector<std::string> page_;
  std::uint64_t generation_ = 0;
};

// How each host names the key that opens the console.
inline constexpr std::string_view kConsoleKeyName = "Ctrl+]";

}  // namespace homeport
