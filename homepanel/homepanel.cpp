#include "homepanel.h"

#include <array>
#include <string_view>

namespace homeport {

namespace {

// Every panel is red (colour 2); the lamps of the appliances sit on them.
struct Panel {
  int x1, y1, x2, y2;
};
constexpr std::array<Panel, 5> kPanels{{
    {1, 1, 180, 25},      // attic
    {1, 28, 180, 63},     // upper level
    {1, 66, 180, 130},    // living areas
    {1, 133, 180, 190},   // basement and garage
    {188, 132, 318, 190}, // greenhouse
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

constexpr int kRed = 2;
// There is no outside sensor: the outside is taken as 25 degrees colder than the inside.
const Reading kOutsideOffset = -25;

}  // namespace

void HomePanel::startUp() {
  setScreenMode(1, 0);
  setColors(1, 0);  // blue background; green, red and brown
  hideKeyLine();
  clearScreen();
  for (const Panel& p : kPanels) fillBox(p.x1, p.y1, p.x2, p.y2, kRed);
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

void HomePanel::readInputs() {
  insideTemp = readStick(0);  // samples the whole port; axis 1 comes from the same sample
  daylight = readStick(1);
  keyPressed = pollKey();
  if (keyPressed == "Q" || keyPressed == "q") {
    setScreenMode(2);
    endProgram();
  }
}

void HomePanel::run() {
  startUp();
  for (;;) {
    showReadouts();
    // The clock step, with the day and the night, joins the pass here.
    readInputs();
    if (asleep == 1) continue;  // at night the lamps stand still
    // The appliance step, with its lamps and turn-on log, joins the pass here.
  }
}

}  // namespace homeport
