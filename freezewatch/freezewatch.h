// freezewatch: the inside and outside temperature, and a freezing alarm once per cold
// spell: a line on the screen, five beeps and two lines on the printer. After an alarm
// the watch is armed again only once the outside has been above 50 degrees; a printer
// that cannot take the alarm lines brings a message asking for it to be fixed.
#pragma once

#include <string>
#include <string_view>

#include "program.h"
#include "reading.h"

namespace homeport {

class FreezeWatch : public Program {
 public:
  // Shown when the printer fails during an alarm; 79 characters, so that from the
  // top row it fills the two rows under it.
  static constexpr std::string_view printerMessage =
      "      Your printer is off line!!!!!         Fix to  see the demo in best action";

  explicit FreezeWatch(Machine& machine) : Program(machine) {}
  void run() override;
  bool statementsCarryNumbers() const override { return true; }

  void startUp();
  // The loop of passes, from the first and again after a printer failure.
  void watchLoop();
  // One pass: sample, re-arm, the quit key, the erase boxes, the readings, the alarm.
  void watchPass();
  void giveAlarm();
  void printAlarm();
  // Where an error goes once the first alarm has been given.
  void printerFailure();
  void reenter();

  // Where the alarm line stands while it is given, for a host that reports it.
  static WiredState wiredAlarm();

  Reading inside() const { return insideTemp; }
  Reading outside() const { return outsideTemp; }
  bool alarmIsGiven() const { return alarmGiven == 1; }

 private:
  Reading insideTemp;   // game-port axis 0, degrees Fahrenheit as it comes
  Reading outsideTemp;  // game-port axis 1 of the same sample
  Reading alarmGiven;   // 1 from an alarm until the outside has been above 50
  std::string keyPressed;
};

}  // namespace homeport
