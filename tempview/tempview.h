// tempview: the room temperature readout. Two labels, and under each the reading of
// its sensor on the game port, rewritten in place as fast as the machine allows.
#pragma once

#include <string>

#include "program.h"
#include "reading.h"

namespace homeport {

class TempView : public Program {
 public:
  explicit TempView(Machine& machine) : Program(machine) {}
  void run() override;

  void startUp();
  // One pass of the readout loop: sample, show, and look for the quit key.
  void readoutPass();

  Reading inside() const { return insideTemp; }
  Reading outside() const { return outsideTemp; }

 private:
  Reading insideTemp;   // game-port axis 0, degrees Fahrenheit as it comes
  Reading outsideTemp;  // game-port axis 1 of the same sample
  std::string keyPressed;
};

}  // namespace homeport
