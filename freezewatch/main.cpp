/*
 * Runs the freeze watch from the command line, on thermometer wiring extended with the alarm state
 * and the printer.
 */
#include "freezewatch.h"
#include "house.h"

int main(int argc, char** argv) {
  homeport::Wiring wiring = homeport::thermometersWiring();
  wiring.states = {homeport::FreezeWatch::wiredAlarm()};
  wiring.prints = true;
  return homeport::runProgram<homeport::FreezeWatch>(
      "freezewatch", "the inside and outside temperature, with an alarm when it freezes outside", argc, argv, wiring);
}
