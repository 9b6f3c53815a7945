/*
 * Starts the clock display without any wiring and returns runProgram's result as the exit status.
 */
#include "clockview.h"

int main(int argc, char** argv) {
  return homeport::runProgram<homeport::ClockView>(
      "clockview", "shows the system date, the time of day and the onboard timer value", argc, argv);
}
