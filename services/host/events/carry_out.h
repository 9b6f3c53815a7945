// carry_out: the one place where an outside command meets the machine. Every source
// (a script, the console's prompt, the --console pipe, the house's broker, the
// window's panel and its game controllers) hands its commands here, and gets back
// what the command answers: a dump written or failed, the page of help or show.
//
// Implemented features:
//   [x] a lost dump ends a scripted run (status 2); at the console it is told and the
//       run goes on
//   [x] help and show in lines of at most 40 columns, for the narrowest terminal
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "events/commands.h"
#include "machine.h"
#include "program.h"
#include "timing.h"

namespace homeport {

// Hears every command as it is carried out on a machine, with its time: a recording
// of the run (set with Machine::setCommandListener).
class CommandListener {
 public:
  virtual ~CommandListener() = default;
  virtual void carriedOut(const EventAction& action, Time at) = 0;
};

// Carries out one event on the machine, as every source of events does (a script, the
// console, a pipe, the house's broker). `at` is the event's own time, which may lie a
// little before the machine's clock. An end line throws ProgramExit with its status (0
// unless a recording gives another); a dump that fails reports itself on standard
// error and throws ProgramExit{2}.
void carryOut(const EventAction& action, Time at, Machine& machine);

// The same, for a source where a lost dump ends nothing (a person at the console, a
// pipe): a dump that fails gives back its message, and the run goes on.
std::optional<std::string> tryCarryOut(const EventAction& action, Time at, Machine& machine);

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

}  // namespace homeport
