/*
 * Forwards each call to a device or a text function after giving the machine the caller's source
 * place, which comes first so that an error names the right statement. Buttons and stick axis 0
 * take in fresh input before they are read. Ending the program is done by an exception, not a
 * return.
 */
#include "device_services.h"

#include <cstdio>

#include "text.h"

namespace homeport {

void DeviceServices::beep(Here here) {
  machine_.at(here);
  machine_.sound().beep();
}

void DeviceServices::playTune(std::string_view text, Here here) {
  machine_.at(here);
  machine_.sound().playTune(text);
}

int DeviceServices::readStick(int axis, Here here) {
  machine_.at(here);
  // Axes 1 to 3 come from the stored sample, which fresh input could not change, so only axis 0
  // needs a read.
  if (axis == 0) machine_.inputRead();
  return machine_.gamePort().readStick(axis);
}

void DeviceServices::enableButtons(Here here) {
  machine_.at(here);
  machine_.gamePort().enableButtons(machine_.clock().now());
}

int DeviceServices::readButton(int n, Here here) {
  machine_.at(here);
  machine_.inputRead();
  // With the watch on, n = 2 gives and clears the latch of B1 and n = 3 its state now; n = 8
  // raises error 5.
  return machine_.gamePort().readButton(n, machine_.clock().now());
}

std::string DeviceServices::timeOfDay(Here here) {
  machine_.at(here);
  return timeOfDayText(machine_.clock().wallTime());
}

std::string DeviceServices::dateOfDay(Here here) {
  machine_.at(here);
  return dateOfDayText(machine_.clock().wallTime());
}

std::string DeviceServices::leftText(std::string_view text, int n, Here here) {
  machine_.at(here);
  // Without the qualifier the name would find this method and recurse without end.
  return homeport::leftText(text, n);
}

std::string DeviceServices::rightText(std::string_view text, int n, Here here) {
  machine_.at(here);
  return homeport::rightText(text, n);
}

double DeviceServices::textValue(std::string_view text, Here here) {
  machine_.at(here);
  return homeport::textValue(text);
}

void DeviceServices::printerText(std::string_view text, Here here) {
  machine_.at(here);
  machine_.printer().text(text);
}

void DeviceServices::printerNumber(Reading value, Here here) {
  machine_.at(here);
  machine_.printer().number(value);
}

void DeviceServices::printerEndLine(Here here) {
  machine_.at(here);
  machine_.printer().endLine();
}

void DeviceServices::endProgram(Here here) {
  machine_.at(here);
  Screen& screen = machine_.screen();
  screen.newLine();
  machine_.sound().stopAll(machine_.clock().now());
  screen.hideKeyLine();
  screen.restoreStartMode();
  throw ProgramExit{0};
}

}  // namespace homeport
