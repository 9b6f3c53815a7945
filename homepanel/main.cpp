#include "homepanel.h"

int main(int argc, char** argv) {
  homeport::Wiring wiring;
  wiring.axes[0] = "inside temp F";
  wiring.axisUnits[0] = "°F";
  wiring.axes[1] = "daylight %";
  wiring.axisUnits[1] = "%";
  wiring.resting = {70, 50};  // a mild day: no heating, cooling or lights on
  wiring.buttons[0] = "garage door";
  wiring.lamps = homeport::HomePanel::wiredLamps();
  wiring.phase = homeport::HomePanel::wiredPhase();
  return homeport::runProgram<homeport::HomePanel>(
      "homepanel", "the status panel of a house: its appliances, temperatures and day", argc, argv, wiring);
}
