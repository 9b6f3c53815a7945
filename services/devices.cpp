/*
 * Passes a program's calls on to the machine's devices, storing nothing of its own beyond the
 * machine reference. The source place goes to the machine first in every method; queries and
 * samples then return the answer directly, while the end of the program leaves by an exception
 * once sound and screen have been dealt with.
 */
#include "devices.h"

#include <cstdio>

#include "text.h"

namespace homeport {

void Devices::beep(Here here) {
  machine_.at(here);
  machine_.sound().beep();
}

void Devices::playTune(std::string_view text, Here here) {
  machine_.at(here);
  machine_.sound().playTune(text);
}

int Devices::readStick(int axis, Here here) {
  machine_.at(here);
  if (axis == 0) machine_.inputRead();
  return machine_.gamePort().readStick(axis);
}

void Devices::enableButtons(Here here) {
  machine_.at(here);
  machine_.gamePort().enableButtons(machine_.clock().now());
}

int Devices::readButton(int n, Here here) {
  machine_.at(here);
  // The input read comes first so that a press due now counts in this reading.
  machine_.inputRead();
  return machine_.gamePort().readButton(n, machine_.clock().now());
}

std::string Devices::timeOfDay(Here here) {
  machine_.at(here);
  return timeOfDayText(machine_.clock().wallTime());
}

std::string Devices::dateOfDay(Here here) {
  machine_.at(here);
  return dateOfDayText(machine_.clock().wallTime());
}

std::string Devices::leftText(std::string_view text, int n, Here here) {
  machine_.at(here);
  return homeport::leftText(text, n);
}

std::string Devices::rightText(std::string_view text, int n, Here here) {
  machine_.at(here);
  return homeport::rightText(text, n);
}

double Devices::textValue(std::string_view text, Here here) {
  machine_.at(here);
  return homeport::textValue(text);
}

void Devices::printerText(std::string_view text, Here here) {
  machine_.at(here);
  machine_.printer().text(text);
}

void Devices::printerNumber(Reading value, Here here) {
  machine_.at(here);
  machine_.printer().number(value);
}

void Devices::printerEndLine(Here here) {
  machine_.at(here);
  machine_.printer().endLine();
}

void Devices::endProgram(Here here) {
  machine_.at(here);
  Screen& screen = machine_.screen();
  screen.newLine();
  machine_.sound().stopAll(machine_.clock().now());
  screen.hideKeyLine();
  screen.restoreStartMode();
  // ProgramExit does not derive from std::exception, so a catch of that type lets it pass; the
  // steps above must be finished before it unwinds.
  throw ProgramExit{0};
}

}  // namespace homeport
