// device_services: what a program does with the other devices: sound, game port, clock,
// text functions, printer and program end.
#pragma once

#include <string>
#include <string_view>

#include "call_site.h"
#include "machine.h"
#include "reading.h"

namespace homeport {

class DeviceServices {
 public:
  explicit DeviceServices(Machine& machine) : machine_(machine) {}

  // 800 Hz for 128 ticks, after the sound before it has run out.
  void beep(Here here = Here::current());
  // Plays a text of the music language; returns once its last part has begun.
  void playTune(std::string_view text, Here here = Here::current());

  // Axis 0 samples all four axes (one input read); 1–3 give the last sample.
  int readStick(int axis, Here here = Here::current());

  // Starts the button watch; from then on latches are set at every clock tick.
  void enableButtons(Here here = Here::current());
  // −1 or 0: even n the latch of a button (cleared by reading it), odd n its state
  // now (one input read).
  int readButton(int n, Here here = Here::current());

  // The time of day rounded to the second, "HH:MM:SS"; the date, "MM-DD-YYYY".
  std::string timeOfDay(Here here = Here::current());
  std::string dateOfDay(Here here = Here::current());

  std::string leftText(std::string_view text, int n, Here here = Here::current());
  std::string rightText(std::string_view text, int n, Here here = Here::current());
  double textValue(std::string_view text, Here here = Here::current());

  // The items of a printer line, at 80 columns; each character waits until the
  // printer takes it or raises the printer's error.
  void printerText(std::string_view text, Here here = Here::current());
  void printerNumber(Reading value, Here here = Here::current());
  void printerEndLine(Here here = Here::current());

  // Ends the program: a new line, the sound stopped, the start text mode back,
  // exit status 0.
  [[noreturn]] void endProgram(Here here = Here::current());

 private:
  Machine& machine_;
};

}  // namespace homeport
