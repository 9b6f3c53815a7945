#include "machine_console.h"

#include <cctype>
#include <cstdio>

#include "headless/script_player.h"

namespace homeport {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) text.remove_suffix(1);
  return text;
}

// "name" and the rest of the line after it, or nothing when the line is not that word.
std::optional<std::string_view> afterWord(std::string_view line, std::string_view name) {
  if (line.substr(0, name.size()) != name) return std::nullopt;
  const std::string_view rest = line.substr(name.size());
  if (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front())) == 0 && rest.front() != '#') {
    return std::nullopt;
  }
  return trimmed(rest);
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

}  // namespace

std::optional<ConsoleCommand> parseConsoleCommand(std::string_view line, int lineNumber) {
  const std::string_view bare = trimmed(line);
  for (const auto& [name, query] : {std::pair{"help", ConsoleQuery::help}, std::pair{"show", ConsoleQuery::show}}) {
    if (const auto rest = afterWord(bare, name)) {
      if (!rest->empty() && rest->front() != '#') {
        const std::string extra(rest->substr(0, rest->find_first_of(" \t#")));
        throw ScriptError(lineNumber, "extra argument '" + extra + "' (usage: " + name + ")");
      }
      return ConsoleCommand{EventAction{}, query};
    }
  }
  std::optional<ConsoleCommand> command;
  if (const std::optional<EventAction> action = parseCommand(line, lineNumber)) {
    command.emplace();
    command->action = *action;
  }
  return command;
}

std::vector<std::string> consoleHelp() {
  return {
      "Console commands:",
      " axis N 0-255    sensor on axis N (0-3)",
      " axis N none     nothing on axis N",
      " button A1 down  A1 A2 B1 B2: down, up",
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
  if (command.query) {
    return {{}, false, *command.query == ConsoleQuery::help ? consoleHelp() : machineReport(machine, wiring)};
  }
  const EventAction& action = command.action;
  if (auto fault = tryCarryOut(action, machine.clock().now(), machine)) return {std::move(*fault), true, {}};
  if (const auto* snapshot = std::get_if<event::Snapshot>(&action)) return {"written: " + snapshot->path, false, {}};
  if (const auto* text = std::get_if<event::ScreenText>(&action)) return {"written: " + text->path, false, {}};
  return {};
}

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
