// machine_console: the console's prompt as the terminal and the window show it (Ctrl+]):
// the line being typed, its history, and the page of the last help or show. Each line
// goes through the grammar and is carried out at once, on the machine's thread.
//
// Implemented features:
//   [x] one parser and one carrying out for every source (events/)
//   [x] a dump that cannot be written is told at the prompt and the run goes on
//   [ ] no "clock" line: the console cannot set the wall time of a running machine
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_prompt.h"
#include "machine.h"
#include "program.h"

namespace homeport {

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
