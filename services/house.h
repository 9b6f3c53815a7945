// house: what the suite's house wires to the game port for more than one program.
// tempview and freezewatch read the same two thermometers; homepanel reads the inside
// one beside its daylight sensor.
#pragma once

#include "program.h"

namespace homeport {

// The inside thermometer on axis 0 and the outside one on axis 1, in °F as they come,
// at rest on a mild day, far from freezing.
inline Wiring thermometersWiring() {
  Wiring wiring;
  wiring.axes[0] = "inside temp F";
  wiring.axisUnits[0] = "°F";
  wiring.axes[1] = "outside temp F";
  wiring.axisUnits[1] = "°F";
  wiring.resting = {70, 60};
  wiring.axisLabels = {"inside temperature", "outside temperature"};
  return wiring;
}

}  // namespace homeport
