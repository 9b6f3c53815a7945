#include <string_view>

#include "homepanel.h"

namespace {

// Each lamp as a person calls it, and the kind of thing it shows as Home Assistant
// names the kinds of a binary sensor. The alarm lamps are lit while the alarms are
// armed for the night.
struct LampWords {
  std::string_view lamp, label, kind;
};
constexpr LampWords kLampWords[] = {
    {"atticFan", "attic fan", "running"},
    {"atticVent", "attic vent", "opening"},
    {"hallLight", "upstairs hall light", "light"},
    {"upperHeat", "upper level heat", "heat"},
    {"upperAirCon", "upper level air conditioner", "cold"},
    {"porchLight", "porch light", "light"},
    {"ceilingFan", "ceiling fan", "running"},
    {"livingAirCon", "living area air conditioner", "cold"},
    {"areaHeat", "living area heat", "heat"},
    {"livingAlarm", "living area alarm", "safety"},
    {"fireAlarm", "fire alarm", "smoke"},
    {"greenhouseAlarm", "greenhouse alarm", "safety"},
    {"hotWater", "hot water heater", "heat"},
    {"furnace", "furnace", "heat"},
    {"waterLawn", "lawn watering", "running"},
    {"warmCar", "car warmer", "heat"},
    {"greenhouseFan", "greenhouse fan", "running"},
    {"greenhouseVent", "greenhouse vent", "opening"},
    {"autoWater", "greenhouse watering", "running"},
    {"growLights", "grow lights", "light"},
    {"garageDoor", "garage door", "garage_door"},
};

}  // namespace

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
  wiring.phase->wakeUpBanner = " WAKEUP CALL ";  // as the wake-up sequence shows it
  wiring.axisLabels = {"inside temperature", "daylight"};
  // The door's switch is pressed and let go; it sets the door moving.
  wiring.buttonLabels[0] = "garage door button";
  wiring.buttonKinds[0] = "moving";
  wiring.momentary[0] = true;
  for (homeport::WiredLamp& lamp : wiring.lamps) {
    for (const LampWords& words : kLampWords) {
      if (words.lamp == lamp.name) {
        lamp.label = words.label;
        lamp.kind = words.kind;
      }
    }
  }
  wiring.prints = true;
  return homeport::runProgram<homeport::HomePanel>(
      "homepanel", "the status panel of a house: its appliances, temperatures and day", argc, argv, wiring);
}
