#include "program.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "fnv_hash.h"

namespace homeport {

std::string addressOf(const Statement& s, std::string_view sourceRoot) {
  std::string_view file = s.file != nullptr ? std::string_view(s.file) : std::string_view();
  // The path inside the source tree, so that every checkout and every build of one
  // commit names a statement alike (and a recording made by one verifies on another).
  if (!sourceRoot.empty() && file.substr(0, sourceRoot.size()) == sourceRoot) file.remove_prefix(sourceRoot.size());
  const std::uint32_t fileHash = fnv1a(file);
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", (fileHash ^ (fileHash >> 16)) & 0xFFFFU, s.line & 0xFFFFU);
  return text;
}

namespace {

// A message on a line of its own on the screen, whatever device was in use, with the
// character rules; and on standard error, since the screen may be a window that is
// about to close.
void showOnALine(Machine& machine, std::string_view message) {
  Screen& screen = machine.screen();
  screen.newLine();
  for (const char c : message) screen.writeCharacter(static_cast<std::uint8_t>(c));
  screen.newLine();
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

// The report of an error that no handler takes.
void reportError(Machine& machine, const Program& program, int code) {
  const Statement& s = machine.statement();
  std::string report(errorMessage(code));
  report += program.statementsCarryNumbers() ? " in line " + std::to_string(s.line) : " at address " + addressOf(s);
  showOnALine(machine, report);
}

// The end of a program as the quit key makes it, but with the display left in its
// mode, so that the report stays visible.
void endAfterError(Machine& machine) {
  machine.screen().newLine();
  machine.sound().stopAll(machine.clock().now());
  machine.screen().hideKeyLine();
}

}  // namespace

int runOnMachine(Program& program, Machine& machine) {
  ErrorTrap& trap = machine.trap();
  Place next = [&program] { program.run(); };
  for (;;) {
    try {
      try {
        next();
        // Running off the end of the program while its handler runs is an error too.
        if (trap.handling()) raise(err::kNoResume);
        machine.screen().newLine();
        machine.screen().restoreStartMode();
        return 0;
      } catch (const ResumeJump& jump) {
        trap.leave();
        next = jump.place;
      }
    } catch (const ServiceError& e) {
      if (!trap.take(e.code())) {
        reportError(machine, program, e.code());
        endAfterError(machine);
        return 1;
      }
      // The failed operation and all the program was doing are abandoned; the
      // handler runs at the top level of the program.
      next = trap.handler();
    } catch (const BreakEnd&) {
      // Ctrl-Break while a full background queue of notes held the program up.
      showOnALine(machine, "*Break");
      endAfterError(machine);
      return 1;
    } catch (const ProgramExit& exit) {
      machine.sound().stopAll(machine.clock().now());
      return exit.status;
    }
  }
}

}  // namespace homeport
