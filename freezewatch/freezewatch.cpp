#include "freezewatch.h"

namespace homeport {

namespace {

struct Box {
  int x1, y1, x2, y2;
};

// The rows above the inside label, where the printer message stands after a failure
// with no printer port; wiped on every armed pass.
constexpr Box kTopBand{3, 2, 318, 30};
// Around the alarm line; wiped while the alarm stands given and it is no longer freezing.
constexpr Box kAlertBand{45, 179, 280, 160};
constexpr int kBackground = 0;

// Above freezing the alarm line goes; above the re-arm level the next freeze alarms again.
const Reading kFreezing = 32;
const Reading kRearm = 50;

}  // namespace

void FreezeWatch::startUp() {
  clearScreen();
  setScreenMode(1, 0);
  setColors(8, 4);  // yellow on dark grey
  locateCursor(5, 8);
  printText("INSIDE ROOM TEMPERATURE /F");
  endLine();
  locateCursor(14, 8);
  printText("OUTSIDE AIR TEMPERATURE /F");
  endLine();
}

void FreezeWatch::watchLoop() {
  for (;;) watchPass();
}

void FreezeWatch::watchPass() {
  insideTemp = readStick(0);  // samples the whole port; axis 1 comes from the same sample
  outsideTemp = readStick(1);
  if (outsideTemp > kRearm) alarmGiven = 0;
  keyPressed = pollKey();
  if (keyPressed == "Q" || keyPressed == "q") {
    setScreenMode(2);
    endProgram();
  }
  if (alarmGiven == 0) fillBox(kTopBand.x1, kTopBand.y1, kTopBand.x2, kTopBand.y2, kBackground);
  // Nothing clears a reading before it is written again: a number two digits shorter
  // than the one before leaves that one's last digit standing.
  locateCursor(8, 19);
  printNumber(insideTemp);
  endLine();
  locateCursor(17, 19);
  printNumber(outsideTemp);
  endLine();
  // A pass that re-armed has no alarm given, so a jump from freezing straight past the
  // re-arm level leaves the alarm line standing.
  if (alarmGiven == 1 && outsideTemp > kFreezing) {
    fillBox(kAlertBand.x1, kAlertBand.y1, kAlertBand.x2, kAlertBand.y2, kBackground);
  }
  if (outsideTemp > kFreezing) return;
  if (alarmGiven == 1) return;  // once per cold spell
  giveAlarm();
}

void FreezeWatch::giveAlarm() {
  locateCursor(22, 8);
  printText("OUTSIDE TEMP BELOW FREEZING");
  endLine();
  // One unbroken tone: each beep waits for the one before; the last sounds on while
  // the printer works.
  for (int i = 0; i < 5; ++i) beep();
  onErrorGoto([this] { printerFailure(); });
  printAlarm();
  alarmGiven = 1;
}

void FreezeWatch::printAlarm() {
  printerText("OUTSIDE TEMPERATURE IS BELOW FREEZING");
  printerEndLine();
  printerText("TEMPERATURE IS ");
  printerNumber(outsideTemp);
  printerText(" AT ");
  printerText(timeOfDay());
  printerEndLine();
}

// Whatever went wrong, the alarm counts as given and nothing is printed again until
// the next cold spell. With no printer port at all the message goes at the top of the
// screen; otherwise it follows the alarm line, wherever the cursor stands.
void FreezeWatch::printerFailure() {
  if (errorCode() == err::kDeviceUnavailable) locateCursor(1, 5);
  printText(printerMessage);
  endLine();
  resumeAt([this] { reenter(); });
}

void FreezeWatch::reenter() {
  alarmGiven = 1;
  watchLoop();
}

void FreezeWatch::run() {
  startUp();
  watchLoop();
}

// The alarm line stands from the alarm until the alert band is wiped, when it is no
// longer freezing; the printer's message after it scrolls it up a row.
WiredState FreezeWatch::wiredAlarm() {
  return {"freeze_alarm", "freezing alarm", "cold", 22, 8, "OUTSIDE TEMP BELOW FREEZING", "ON", "OFF", "ON", 1};
}

}  // namespace homeport
