// A machine with a console's wiring (an inside temperature on axis 0, a garage door
// on button A1) and say(), a console line parsed and carried out on it, for the tests
// of what a console command does, of the status line and of the command pipe.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "events/carry_out.h"
#include "events/grammar.h"
#include "machine_fixture.h"
#include "program.h"

namespace homeport::testing {

struct Console : ::testing::Test, testing::MachineFixture {
  Console() {
    wiring.axes[0] = "inside temp F";
    wiring.buttons[0] = "garage door";
  }
  ConsoleReply say(std::string_view line) {
    const auto command = parseConsoleCommand(line);
    EXPECT_TRUE(command.has_value()) << line;
    return command ? carryOutAtConsole(*command, machine, wiring) : ConsoleReply{};
  }
  Wiring wiring;
};

}  // namespace homeport::testing
