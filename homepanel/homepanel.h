// homepanel: the status panel of a house. Five red panels name the rooms and their
// appliances; a lamp beside each appliance shows green when it is on; readouts show
// the inside temperature, the outside temperature derived from it and the daylight;
// the printer logs appliances turning on; and a compressed day of two minutes and a
// night of one are counted down on screen, with beeps, banners and tunes between them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "program.h"
#include "reading.h"

namespace homeport {

class HomePanel : public Program {
 public:
  // A lamp's state is the colour it is drawn in (green on, red off), kept as a
  // number as the program's other variables are, and handed to fillBox as it is.
  using LampColour = Reading;

  // The eighteen appliances whose lamps follow a rule, in the order they are drawn.
  // clang-format off
  enum Appliance {
    atticFan, atticVent, hallLight, upperHeat, upperAirCon, porchLight, ceilingFan,
    livingAirCon, areaHeat, hotWater, furnace, waterLawn, warmCar, greenhouseFan,
    greenhouseVent, autoWater, growLights, garageDoor, applianceCount
  };
  // clang-format on

  explicit HomePanel(Machine& machine) : Program(machine) {}
  void run() override;

  // Steps of the panel, in the order of a pass.
  void startUp();
  void showReadouts();
  void clockStep();
  void readInputs();
  void applianceStep();

  // The clock step's two sequences between the day and the night.
  void snoozeSequence();
  void wakeupSequence();

  // The lamps as drawn, named, and where the phase of the day shows: for a host
  // that reports them to the house.
  static std::vector<WiredLamp> wiredLamps();
  static WiredPhase wiredPhase();

  // What the panel holds, for tests that look inside it.
  LampColour lamp(Appliance a) const { return lampColour[a]; }
  Reading minutes() const { return minutesLeft; }
  bool night() const { return asleep == 1; }

 private:
  struct LogLine;
  struct Lamp;
  static const std::array<Lamp, 21>& lamps();
  static const std::array<LogLine, 5>& logLines();
  void logTurnOn(const LogLine& line, LampColour lamp);

  Reading insideTemp;   // game-port axis 0, degrees Fahrenheit
  Reading daylight;     // game-port axis 1, per cent
  Reading outsideTemp;  // derived by day; kept through the night
  std::string keyPressed;
  std::array<LampColour, applianceCount> lampColour{};

  // Log-once flags: 1 once the current on-period of the appliance has been printed.
  Reading atticFanLogged;
  Reading ceilingFanLogged;
  Reading hotWaterLogged;
  Reading greenhouseFanLogged;
  Reading growLightsLogged;

  // The day and the night.
  Reading asleep;         // 1 in the night phase
  Reading phaseLength;    // minutes: 2 by day, 1 by night
  Reading targetSet;      // 1 once this phase's target minute is fixed
  Reading currentMinute;  // the minutes field of the time of day
  Reading targetMinute;   // the minute at which this phase ends
  Reading minutesLeft;    // shown under "TIME TILL BED"; 0 when the phase has run out
  std::string timeText;
  std::string minuteText;
};

}  // namespace homeport
