#include "devices.h"

namespace homeport {

void Devices::beep(Here here) {
  machine_.at(Statement{here.file_name(), here.line()});
  machine_.sound().beep();
}

void Devices::playTune(std::string_view text, Here here) {
  machine_.at(Statement{here.file_name(), here.line()});
  machine_.sound().playTune(text);
}

int Devices::readStick(int axis, Here here) {
  machine_.at(Statement{here.file_name(), here.line()});
  if (axis == 0) machine_.inputRead();
  return machine_.gamePort().readStick(axis);
}

void Devices::endProgram(Here here) {
  machine_.at(Statement{here.file_name(), here.line()});
  Screen& screen = machine_.screen();
  screen.newLine();
  screen.restoreStartMode();
  throw ProgramExit{0};
}

}  // namespace homeport
