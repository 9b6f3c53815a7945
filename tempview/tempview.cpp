#include "tempview.h"

namespace homeport {

void TempView::startUp() {
  clearScreen();
  setScreenMode(1, 0);
  setColors(4, 1);  // light grey on red
  locateCursor(5, 8);
  printText("INSIDE ROOM TEMPERATURE /F");
  endLine();
  locateCursor(14, 8);
  printText("OUTSIDE AIR TEMPERATURE /F");
  endLine();
}

// Nothing clears a reading before it is written again: a number two digits shorter
// than the one before leaves that one's last digit standing.
void TempView::readoutPass() {
  insideTemp = readStick(0);  // samples the whole port; axis 1 comes from the same sample
  outsideTemp = readStick(1);
  locateCursor(8, 15);
  printNumber(insideTemp);
  endLine();
  locateCursor(17, 15);
  printNumber(outsideTemp);
  endLine();
  keyPressed = pollKey();
  if (keyPressed == "q" || keyPressed == "Q") {
    setScreenMode(2);
    endProgram();
  }
}

void TempView::run() {
  startUp();
  for (;;) readoutPass();
}

}  // namespace homeport
