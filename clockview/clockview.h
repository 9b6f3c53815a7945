// clockview: the system date, the time of day and the onboard timer value, which
// climbs with the seconds from 41.44 to 100.44, rewritten in place on every pass.
#pragma once

#include <string>

#include "program.h"
#include "reading.h"

namespace homeport {

class ClockView : public Program {
 public:
  explicit ClockView(Machine& machine) : Program(machine) {}
  void run() override;

  // Steps of the display, in the order of a pass.
  void startUp();
  void showTime();
  void showTimer();
  void showDate();
  void readKey();

  // What the display holds, for tests that look inside it.
  Reading timer() const { return timerValue; }

 private:
  std::string timeText;
  std::string secondsText;
  Reading timerValue;
  std::string keyPressed;
};

}  // namespace homeport
