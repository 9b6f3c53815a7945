#include "clockview.h"

namespace homeport {

namespace {

// Palette 1 on red: the text shows light grey.
constexpr int kRed = 4;
constexpr int kPalette = 1;

// The timer's offset is the single-precision number nearest 41.44, added to the
// seconds in double precision and rounded once, so every value ends in .44.
const double kTimerOffset = Reading(41.44).value();

}  // namespace

void ClockView::startUp() {
  clearScreen();
  setScreenMode(1, 0);
  setColors(kRed, kPalette);
}

void ClockView::showTime() {
  locateCursor(9, 8);
  printText("CURRENT SYSTEM TIME");
  endLine();
  locateCursor(11, 15);
  printText(timeOfDay());
  endLine();
}

// The timer takes a clock reading of its own, so when the second changes after the
// time was shown, the timer is a second ahead of it for one pass. A value of three
// digits leaves its trailing blank in column 20, which the next shorter one does not
// reach; the blank is all that stays behind.
void ClockView::showTimer() {
  locateCursor(16, 8);
  printText("CURRENT ONBOARD TIMER VALUE");
  endLine();
  locateCursor(19, 13);
  timeText = timeOfDay();
  secondsText = rightText(timeText, 2);
  timerValue = textValue(secondsText) + kTimerOffset;
  printNumber(timerValue);
  endLine();
}

void ClockView::showDate() {
  locateCursor(2, 8);
  printText("CURRENT SYSTEM DATE");
  endLine();
  locateCursor(4, 13);
  printText(dateOfDay());
  endLine();
}

void ClockView::readKey() {
  keyPressed = pollKey();
  if (keyPressed == "Q" || keyPressed == "q") {
    setScreenMode(2);
    endProgram();
  }
}

void ClockView::run() {
  startUp();
  for (;;) {
    showTime();
    showTimer();
    showDate();
    readKey();
  }
}

}  // namespace homeport
