#include "freezewatch.h"

int main(int argc, char** argv) {
  homeport::Wiring wiring;
  wiring.axes[0] = "inside temp F";
  wiring.axisUnits[0] = "°F";
  wiring.axes[1] = "outside temp F";
  wiring.axisUnits[1] = "°F";
  wiring.resting = {70, 60};  // a mild day, far from freezing
  return homeport::runProgram<homeport::FreezeWatch>(
      "freezewatch", "the inside and outside temperature, with an alarm when it freezes outside", argc, argv, wiring);
}
