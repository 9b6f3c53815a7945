// homepanel: the status panel of a house. Five red panels name the rooms and their
// appliances; readouts show the inside temperature, the outside temperature derived
// from it and the daylight level; the scan cycle runs until Q is pressed.
#pragma once

#include <string>

#include "program.h"
#include "reading.h"

namespace homeport {

class HomePanel : public Program {
 public:
  explicit HomePanel(Machine& machine) : Program(machine) {}
  void run() override;

  // Steps of the panel, in the order of a pass.
  void startUp();
  void showReadouts();
  void readInputs();

 private:
  Reading insideTemp;   // game-port axis 0, degrees Fahrenheit
  Reading daylight;     // game-port axis 1, per cent
  std::string keyPressed;
  Reading asleep;       // 1 in the night phase
};

}  // namespace homeport
