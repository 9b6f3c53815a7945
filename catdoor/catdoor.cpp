#include "catdoor.h"

#include <string_view>

namespace homeport {

namespace {

// Palette 1 on green: the text shows light grey.
constexpr int kGreen = 2;
constexpr int kPalette = 1;

// The flap switch is joystick A's first button, read as it is now; a closure that
// opens again between two readings goes unseen.
constexpr int kFlapSwitch = 1;

constexpr int kEventRow = 14;
constexpr int kEventColumn = 18;
// Both event texts are seven characters, so each one covers the last exactly.
constexpr std::string_view kOutText = "OUT AT ";
constexpr std::string_view kInText = "IN AT  ";
constexpr std::string_view kOutLog = "THE CAT IS OUT AT ";
constexpr std::string_view kInLog = "THE CAT IS IN AT ";

}  // namespace

void CatDoor::showHeadings() {
  locateCursor(4, 6);
  printText("CAT MONITOR AND STATUS REPORT");
  endLine();
  locateCursor(14, 6);
  printText("THE CAT IS");
  endLine();
}

void CatDoor::startUp() {
  clearScreen();
  setScreenMode(1, 0);
  setColors(kGreen, kPalette);
  showHeadings();
  enableButtons();
}

// The printer's time is read again after the screen's, so across a change of second
// the two differ by one.
void CatDoor::outingPass() {
  keyPressed = pollKey();
  if (keyPressed == "Q" || keyPressed == "q") {
    setScreenMode(2);
    endProgram();
  }
  switchState = readButton(kFlapSwitch);
  if (switchState == -1) {
    locateCursor(kEventRow, kEventColumn);
    printText(kOutText);
    printText(timeOfDay());
    endLine();
    printerText(kOutLog);
    printerText(timeOfDay());
    printerEndLine();
    outFlag = 1;
  }
}

// Nothing waits for the switch to open: a closure still held at the first reading
// here is the cat coming straight back in.
void CatDoor::returnPass() {
  outFlag = 0;
  switchState = readButton(kFlapSwitch);
  if (switchState == -1) clearScreen();
  showHeadings();
  if (switchState == -1) {
    locateCursor(kEventRow, kEventColumn);
    printText(kInText);
    printText(timeOfDay());
    endLine();
    printerText(kInLog);
    printerText(timeOfDay());
    printerEndLine();
  }
}

void CatDoor::outingWait() {
  do {
    outingPass();
  } while (outFlag != 1);
}

void CatDoor::returnWait() {
  do {
    returnPass();
  } while (switchState != -1);
}

void CatDoor::run() {
  startUp();
  for (;;) {
    outingWait();
    returnWait();
  }
}

// The event cell reads "OUT AT" from an outing until the cat is back; blank at the
// start, when the cat is in, and "IN AT" after.
WiredState CatDoor::wiredCat() {
  return {"cat", "cat", "presence", kEventRow, kEventColumn, kOutText.substr(0, 3), "out", "in", "in"};
}

}  // namespace homeport
