#include "homepanel.h"

#include <string_view>

#include "tunes.h"

namespace homeport {

namespace {

struct Box {
  int x1, y1, x2, y2;
};

// Every panel is red; the lamps of the appliances sit on them.
constexpr std::array<Box, 5> kPanels{{
    {1, 1, 180, 25},       // attic
    {1, 28, 180, 63},      // upper level
    {1, 66, 180, 130},     // living areas
    {1, 133, 180, 190},    // basement and garage
    {188, 132, 318, 190},  // greenhouse
}};

struct Label {
  int row, column;
  std::string_view text;
};
// Rooms and appliances on the panels, then the captions of the readouts to their right.
constexpr std::array<Label, 31> kLabels{{
    {2, 2, "ATTIC"},
    {2, 10, "FAN"},
    {2, 17, "VENT"},
    {5, 5, "UPSTAIR HALL LIGHT"},
    {6, 5, "UPPER LEVEL HEAT"},
    {12, 5, "PORCH LIGHT"},
    {13, 5, "CEILING FAN"},
    {18, 28, "GREENHOUSE"},
    {20, 28, "FAN"},
    {21, 28, "VENT"},
    {22, 28, "AUTO WATER"},
    {23, 28, "GROW LIGHTS"},
    {10, 2, "LIVING AREAS OF HOUSE"},
    {15, 5, "AREA HEAT"},
    {18, 2, "BASEMENT"},
    {20, 5, "HOT WATER"},
    {21, 5, "FURNACE"},
    {22, 5, "WATER LAWN"},
    {23, 5, "WARM CAR"},
    {7, 5, "AIR CONDITIONER"},
    {14, 5, "AIR CONDITIONER"},
    {20, 18, "ALARM"},
    {20, 35, "ALARM"},
    {16, 18, "ALARM"},
    {18, 13, "FIRE ALARM"},
    {2, 27, "INSIDE TEMP"},
    {6, 27, "OUTSIDE TEMP"},
    {10, 27, "DAYLIGHT(IN %)"},
    {14, 28, "TIME TILL BED"},
    {22, 17, "GARAGE"},
    {23, 19, "DOOR"},
}};

// Colour numbers of the panel's palette: blue background, green, red, brown.
constexpr int kBackground = 0;
constexpr int kGreen = 1;
constexpr int kRed = 2;
// A colour the screen does not have: a box in it takes the drawing colour of the
// box before, which is how the wake-up banner comes out green like the bedtime one.
constexpr int kNoSuchColour = 6;

const HomePanel::LampColour kLampOn = kGreen;  // a lamp shows its appliance's state in its colour
const HomePanel::LampColour kLampOff = kRed;
// There is no outside sensor: the outside is taken as 25 degrees colder than the inside.
const Reading kOutsideOffset = -25;

// Lamps that the bedtime sequence turns green for the night.
constexpr Box kLivingAlarm{128, 122, 132, 126};
constexpr Box kFireAlarm{128, 155, 132, 159};
constexpr Box kGreenhouseAlarm{265, 154, 269, 158};
constexpr Box kAutoWaterLamp{208, 169, 212, 173};
constexpr Box kWarmCarLamp{24, 179, 28, 183};
// The banner over the caption "TIME TILL BED"; the wake-up one starts two pixels further left.
constexpr Box kSnoozeBanner{206, 101, 318, 115};
constexpr Box kWakeupBanner{204, 101, 318, 115};
// Where the banners' texts and the countdown stand.
constexpr int kBannerRow = 14;
constexpr int kBannerColumn = 27;
constexpr int kCountdownRow = 16;
constexpr int kCountdownColumn = 28;
constexpr std::string_view kSnoozeText = " SNOOZE TIME ";

}  // namespace

// One printer line for an appliance turning on: what came on, when, and a reading.
struct HomePanel::LogLine {
  std::string_view first;
  std::string_view second;
  Reading (*value)(const HomePanel&);
  Reading HomePanel::*flag;
};

// A lamp: its name, the appliance it shows (none for the alarm lamps, always red by
// day), the rule that turns it on, where it sits, and the log line that goes with it.
struct HomePanel::Lamp {
  std::string_view name;
  std::optional<Appliance> appliance;
  bool (*rule)(HomePanel&);
  Box box;
  const LogLine* log;
};

const std::array<HomePanel::LogLine, 5>& HomePanel::logLines() {
  static const std::array<LogLine, 5> lines{{
      {"ATTIC FAN ON AT ", "  ATTIC TEMP IS ", [](const HomePanel& h) { return h.insideTemp; },
       &HomePanel::atticFanLogged},
      {"LIVING AREA CEILING FAN ON AT ", "  LIVING ROOM TEMP IS ", [](const HomePanel& h) { return h.insideTemp; },
       &HomePanel::ceilingFanLogged},
      // The water is taken as 80 degrees warmer than the house.
      {"HOTWATER HEATER ON AT ", "  WATER TEMP IS ", [](const HomePanel& h) { return h.insideTemp + 80; },
       &HomePanel::hotWaterLogged},
      {"GREENHOUSE FAN ON AT ", "  GREENHOUSE TEMP IS ", [](const HomePanel& h) { return h.outsideTemp; },
       &HomePanel::greenhouseFanLogged},
      {"GREENHOUSE GROW LIGHTS ARE ON AT ", "  DAYLIGHT IS A ", [](const HomePanel& h) { return h.daylight; },
       &HomePanel::growLightsLogged},
  }};
  return lines;
}

// The lamps in the order they are drawn. Every threshold is strict: a value equal to
// it does not turn the appliance on.
const std::array<HomePanel::Lamp, 21>& HomePanel::lamps() {
  const auto& log = logLines();  // clang-format off
  static const std::array<Lamp, 21> table{{
      {"atticFan", atticFan, [](HomePanel& h) { return h.insideTemp > 90; }, {63, 9, 67, 13}, &log[0]},
      {"atticVent", atticVent, [](HomePanel& h) { return h.outsideTemp > 60; }, {120, 9, 124, 13}, nullptr},
      {"hallLight", hallLight, [](HomePanel& h) { return h.daylight < 40; }, {24, 34, 28, 38}, nullptr},
      {"upperHeat", upperHeat, [](HomePanel& h) { return h.insideTemp < 68; }, {24, 42, 28, 46}, nullptr},
      {"upperAirCon", upperAirCon, [](HomePanel& h) { return h.insideTemp > 76; }, {24, 50, 28, 54}, nullptr},
      {"porchLight", porchLight, [](HomePanel& h) { return h.daylight < 25; }, {24, 90, 28, 94}, nullptr},
      {"ceilingFan", ceilingFan, [](HomePanel& h) { return h.insideTemp > 73; }, {24, 98, 28, 102}, &log[1]},
      {"livingAirCon", livingAirCon, [](HomePanel& h) { return h.insideTemp > 73; }, {24, 105, 28, 109}, nullptr},
      {"areaHeat", areaHeat, [](HomePanel& h) { return h.insideTemp < 68; }, {24, 113, 28, 117}, nullptr},
      {"livingAlarm", std::nullopt, nullptr, kLivingAlarm, nullptr},
      {"fireAlarm", std::nullopt, nullptr, kFireAlarm, nullptr},
      {"greenhouseAlarm", std::nullopt, nullptr, kGreenhouseAlarm, nullptr},
      {"hotWater", hotWater, [](HomePanel& h) { return h.insideTemp < 48; }, {24, 155, 28, 159}, &log[2]},
      {"furnace", furnace, [](HomePanel& h) { return h.insideTemp < 60; }, {24, 162, 28, 166}, nullptr},
      {"waterLawn", waterLawn, [](HomePanel& h) { return h.outsideTemp > 90 && h.daylight < 30; }, {24, 169, 28, 173}, nullptr},
      {"warmCar", warmCar, [](HomePanel& h) { return h.outsideTemp < 30 && h.daylight > 60 && h.minutesLeft > 0; },
       kWarmCarLamp, nullptr},
      {"greenhouseFan", greenhouseFan, [](HomePanel& h) { return h.outsideTemp > 90; }, {208, 154, 212, 158}, &log[3]},
      {"greenhouseVent", greenhouseVent, [](HomePanel& h) { return h.outsideTemp > 68; }, {208, 162, 212, 166}, nullptr},
      {"autoWater", autoWater, [](HomePanel& h) { return h.outsideTemp > 90; }, kAutoWaterLamp, nullptr},
      {"growLights", growLights, [](HomePanel& h) { return h.daylight < 25; }, {208, 179, 212, 183}, &log[4]},
      // The garage door switch is joystick A's first button: pressed since the last
      // look (its latch), or held now.
      {"garageDoor", garageDoor,
       [](HomePanel& h) {
         h.enableButtons();
         const int pressed = h.readButton(0);
         const int held = h.readButton(1);
         return pressed == -1 || held == -1;
       },
       {136, 179, 140, 183}, nullptr},
  }};
  return table;
}

std::vector<WiredLamp> HomePanel::wiredLamps() {
  std::vector<WiredLamp> out;
  for (const Lamp& lamp : lamps()) out.push_back({lamp.name, lamp.box.x1, lamp.box.y1, kGreen});
  return out;
}

WiredPhase HomePanel::wiredPhase() {
  return {kBannerRow, kBannerColumn, kSnoozeText, kCountdownRow, kCountdownColumn};
}  // clang-format on

void HomePanel::startUp() {
  setScreenMode(1, 0);
  setColors(1, 0);
  hideKeyLine();
  clearScreen();
  lampColour.fill(kLampOff);
  for (const Box& p : kPanels) fillBox(p.x1, p.y1, p.x2, p.y2, kRed);
  for (const Label& l : kLabels) {
    locateCursor(l.row, l.column);
    printText(l.text);
    endLine();
  }
}

// The readouts come before the sampling, so they show what the previous pass read.
void HomePanel::showReadouts() {
  locateCursor(4, 30);
  printNumber(insideTemp);
  printText("  F");
  endLine();
  locateCursor(8, 30);
  printNumber(insideTemp + kOutsideOffset);
  printText("  F");
  endLine();
  locateCursor(12, 30);
  printNumber(daylight);
  printText(" %");
  endLine();
}

// The day lasts two minutes and the night one, counted on the minutes field of the
// clock. The minutes field goes round at the hour, so the minutes left are counted
// round it too; a pass held up past the target minute finds more minutes left than
// the phase has, and takes the phase as run out.
void HomePanel::clockStep() {
  for (;;) {
    phaseLength = asleep == 1 ? 1 : 2;
    timeText = timeOfDay();
    minuteText = leftText(rightText(timeText, 5), 2);
    currentMinute = textValue(minuteText);
    if (targetSet != 1) {
      targetMinute = currentMinute + phaseLength;
      if (targetMinute > 59) targetMinute -= 60;
      targetSet = 1;
    }
    minutesLeft = targetMinute - currentMinute;
    if (minutesLeft < 0) minutesLeft += 60;
    if (minutesLeft > phaseLength) minutesLeft = 0;
    locateCursor(kCountdownRow, kCountdownColumn);
    printNumber(minutesLeft);
    printText(" MIN.");
    endLine();
    if (minutesLeft != 0) return;
    for (int i = 0; i < 3; ++i) beep();
    if (asleep == 0) {
      asleep = 1;
      snoozeSequence();
    } else {
      wakeupSequence();
    }
  }
}

void HomePanel::snoozeSequence() {
  fillBox(kSnoozeBanner.x1, kSnoozeBanner.y1, kSnoozeBanner.x2, kSnoozeBanner.y2, kGreen);
  // The alarms are armed and the lawn watered for the night; no lamp state changes.
  for (const Box& b : {kLivingAlarm, kFireAlarm, kGreenhouseAlarm, kAutoWaterLamp}) {
    fillBox(b.x1, b.y1, b.x2, b.y2, kGreen);
  }
  locateCursor(kBannerRow, kBannerColumn);
  printText(kSnoozeText);
  endLine();
  for (std::string_view part : tunes::kSnooze) playTune(part);
  targetSet = 0;
}

void HomePanel::wakeupSequence() {
  targetSet = 0;
  asleep = 0;
  fillBox(kWakeupBanner.x1, kWakeupBanner.y1, kWakeupBanner.x2, kWakeupBanner.y2, kNoSuchColour);
  locateCursor(kBannerRow, kBannerColumn);
  printText(" WAKEUP CALL ");
  endLine();
  // The car is warmed for the morning if it was cold outside at bedtime.
  lampColour[warmCar] = outsideTemp < 30 ? kLampOn : kLampOff;
  fillBox(kWarmCarLamp.x1, kWarmCarLamp.y1, kWarmCarLamp.x2, kWarmCarLamp.y2, lampColour[warmCar]);
  for (std::string_view part : tunes::kWakeup) playTune(part);
  fillBox(kWakeupBanner.x1, kWakeupBanner.y1, kWakeupBanner.x2, kWakeupBanner.y2, kBackground);
  locateCursor(kBannerRow, kBannerColumn);
  printText("DAYTIME");
  endLine();
}

void HomePanel::readInputs() {
  insideTemp = readStick(0);  // samples the whole port; axis 1 comes from the same sample
  daylight = readStick(1);
  keyPressed = pollKey();
  if (keyPressed == "Q" || keyPressed == "q") {
    setScreenMode(2);
    endProgram();
  }
}

void HomePanel::applianceStep() {
  outsideTemp = insideTemp + kOutsideOffset;
  for (const Lamp& lamp : lamps()) {
    const Box& b = lamp.box;
    if (!lamp.appliance) {
      fillBox(b.x1, b.y1, b.x2, b.y2, kRed);
      continue;
    }
    LampColour& colour = lampColour[*lamp.appliance];
    colour = lamp.rule(*this) ? kLampOn : kLampOff;
    fillBox(b.x1, b.y1, b.x2, b.y2, colour);
    if (lamp.log != nullptr) logTurnOn(*lamp.log, colour);
  }
}

// An appliance is logged once per on-period, right after its lamp is drawn.
void HomePanel::logTurnOn(const LogLine& line, LampColour lamp) {
  Reading& logged = this->*line.flag;
  if (lamp == kLampOn && logged == 0) {
    printerText(line.first);
    printerText(timeOfDay());
    printerText(line.second);
    printerNumber(line.value(*this));
    printerEndLine();
    logged = 1;
  }
  if (lamp == kLampOff) logged = 0;
}

void HomePanel::run() {
  startUp();
  for (;;) {
    showReadouts();
    clockStep();
    readInputs();
    if (asleep == 1) continue;  // at night the lamps stand still and nothing is logged
    applianceStep();
  }
}

}  // namespace homeport
