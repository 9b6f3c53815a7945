/*
 * Turns commands into calls on the machine, and their results into text. tryCarryOut() does the
 * work for both ways in: carryOut() makes a failed dump end the run, while carryOutAtConsole()
 * makes it a reply. Queries for help or the machine's state are answered with a page and never
 * become events.
 */
#include "carry_out.h"

#include <cstdio>
#include <type_traits>

#include "events/grammar.h"
#include "files/screen_dumps.h"

namespace homeport {

namespace {

// Pads only: a text already as long as the width comes back whole.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

}  // namespace

std::optional<std::string> tryCarryOut(const EventAction& action, Time at, Machine& machine) {
  // Heard before it is carried out, so that a recording has the end line too.
  if (CommandListener* listener = machine.commandListener()) listener->carriedOut(action, at);
  // An input is a change: a live clock keeps its short batch for what follows it.
  machine.clock().changed();
  // Only a failed dump is caught here and becomes a returned message. ProgramExit from an end
  // event passes through to the caller, so code after a call does not run when the run ends. The
  // listener has by then heard the event in either case.
  try {
    std::visit(
        [&machine, at](const auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, event::SetAxis>) {
            machine.setAxis(a.axis, a.value);
          } else if constexpr (std::is_same_v<A, event::SetButton>) {
            machine.setButton(a.button, a.down, at);
          } else if constexpr (std::is_same_v<A, event::TapButton>) {
            machine.tapButton(a.button, at);
          } else if constexpr (std::is_same_v<A, event::TypeKeys>) {
            // One event may hold several keys; they are typed in their order.
            for (const std::string& key : a.keys) machine.typeKey(key);
          } else if constexpr (std::is_same_v<A, event::CtrlBreak>) {
            machine.ctrlBreak();
          } else if constexpr (std::is_same_v<A, event::SetPrinter>) {
            machine.setPrinterState(a.state);
          } else if constexpr (std::is_same_v<A, event::Snapshot>) {
            writeSnapshot(machine.screen(), a.path);
          } else if constexpr (std::is_same_v<A, event::ScreenText>) {
            writeScreenText(machine.screen(), a.path);
          } else if constexpr (std::is_same_v<A, event::Stall>) {
            machine.clock().skip(a.by);
          } else if constexpr (std::is_same_v<A, event::SetClock>) {
            machine.clock().setWallTime(a.to);
          } else {
            // The last branch takes whatever is left, so an event type added without a branch of
            // its own stops the build here instead of ending the run.
            static_assert(std::is_same_v<A, event::End>);
            throw ProgramExit{a.status};
          }
        },
        action);
  } catch (const DumpError& e) {
    return e.what();
  }
  return std::nullopt;
}

// A lost dump would hide a fault of the run, so it ends the run instead.
void carryOut(const EventAction& action, Time at, Machine& machine) {
  // The message is printed before the throw, since ProgramExit carries only the status.
  if (const auto fault = tryCarryOut(action, at, machine)) {
    std::fprintf(stderr, "%s\n", fault->c_str());
    throw ProgramExit{2};
  }
}

std::vector<std::string> consoleHelp() {
  return {
      "Console commands:",
      " axis N 0-255    sensor on axis N (0-3)",
      " axis N none     nothing on axis N",
      " button A1 down  A1 A2 B1 B2: down, up",
      "                 or tap (until read)",
      " key K           q, F1, Enter, Esc, \"#\"",
      " type \"a\\rb\"     keys; \\r is Enter",
      " break           Ctrl-Break",
      " printer STATE   ready, offline, fault",
      "                 or paper-out",
      " snapshot F.png  the picture as a PNG",
      " screen F.txt    the text grid",
      " end             end the run",
      " show            sensors, buttons and",
      "                 the printer",
      " help            this page",
      "Up, Down: history. Esc or Enter on an",
      "empty line closes the console.",
  };
}

// Lists all four axes and buttons, also those without a caption. Each label is padded to 22
// columns so that the values line up.
std::vector<std::string> machineReport(Machine& machine, const Wiring& wiring) {
  std::vector<std::string> lines;
  const GamePort& port = machine.gamePort();
  for (int axis = 0; axis < 4; ++axis) {
    const auto i = static_cast<std::size_t>(axis);
    const std::optional<int> sensor = port.sensor(axis);
    std::string line = padded("axis " + std::to_string(axis) + " " + std::string(wiring.axes[i]), 22);
    const std::string value = sensor ? std::to_string(*sensor) : std::string("none");
    // The program sees the value of its last sample, which may lag behind the sensor.
    if (!sensor || port.lastSample(axis) != *sensor) {
      // The last sample is added only when it differs or no sensor is there: a sensor at 120 last
      // sampled at 118 gives "120   read 118". With three-digit numbers that is 22 + 6 + 5 + 3 =
      // 36 columns, within the 40 of the narrowest terminal.
      line += padded(value, 6) + "read " + std::to_string(port.lastSample(axis));
    } else {
      line += value;
    }
    lines.push_back(line);
  }
  for (const Button b : {Button::a1, Button::a2, Button::b1, Button::b2}) {
    const auto i = static_cast<std::size_t>(b);
    lines.push_back(padded("button " + std::string(buttonName(b)) + " " + std::string(wiring.buttons[i]), 22) +
                    (port.buttonDown(b) ? "down" : "up"));
  }
  std::string printer = machine.printer().hasPort() ? std::string(printerStateName(machine.printerState()))
                                                    : std::string("no printer port");
  lines.push_back(padded("printer", 22) + printer);
  return lines;
}

ConsoleReply carryOutAtConsole(const ConsoleCommand& command, Machine& machine, const Wiring& wiring) {
  // Tested first, because action is not what a query asks for. Returning here also means the
  // command listener does not hear help or show, and the clock is not told of a change.
  if (command.query) {
    return {{}, false, *command.query == ConsoleQuery::help ? consoleHelp() : machineReport(machine, wiring)};
  }
  const EventAction& action = command.action;
  // A command typed at the console has no time of its own, so it takes the machine's present one.
  if (auto fault = tryCarryOut(action, machine.clock().now(), machine)) return {std::move(*fault), true, {}};
  // Reached only when the dump did not fail, so the path can be reported as written.
  if (const auto* snapshot = std::get_if<event::Snapshot>(&action)) return {"written: " + snapshot->path, false, {}};
  if (const auto* text = std::get_if<event::ScreenText>(&action)) return {"written: " + text->path, false, {}};
  // Other events succeed silently: an empty message and no page.
  return {};
}

}  // namespace homeport
