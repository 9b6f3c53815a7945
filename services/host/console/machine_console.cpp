/*
 * Passes each key to the prompt and, when that yields a line, parses it, carries it out and turns
 * the reply or the parse fault into the prompt's message and the page.
 */
#include "machine_console.h"

#include <cctype>
#include <cstdio>

#include "events/carry_out.h"
#include "events/grammar.h"

namespace homeport {

void MachineConsole::open() {
  prompt_.open();
  page_.clear();
  ++generation_;
}

void MachineConsole::close() {
  prompt_.close();
  page_.clear();
  ++generation_;
}

bool MachineConsole::key(std::string_view keyText, Machine& machine) {
  // Counted before the key is handled, so it goes up even for a key that changes nothing or ends
  // the run by an exception.
  ++generation_;
  switch (prompt_.key(keyText)) {
    case ConsolePrompt::Outcome::none: return false;
    case ConsolePrompt::Outcome::closed: page_.clear(); return true;
    case ConsolePrompt::Outcome::line: break;
  }
  const std::string line = prompt_.takeLine();
  page_.clear();
  try {
    if (const auto command = parseConsoleCommand(line)) {
      ConsoleReply reply = carryOutAtConsole(*command, machine, wiring_);
      prompt_.setMessage(std::move(reply.message), reply.fault);
      page_ = std::move(reply.page);
    }
  } catch (const ScriptError& e) {
    prompt_.setMessage(e.shownMessage(), true);
  }
  return false;
}

}  // namespace homeport
