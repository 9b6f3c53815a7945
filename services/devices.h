// The device services of a program: game port and program end (and, as the
// machine grows, sound, buttons, clock, text functions and printer).
#pragma once

#include <source_location>
#include <string_view>

#include "machine.h"

namespace homeport {

class Devices {
 public:
  using Here = std::source_location;
  explicit Devices(Machine& machine) : machine_(machine) {}

  // 800 Hz for 128 ticks, after the sound before it has run out.
  void beep(Here here = Here::current());
  // Plays a text of the music language; returns once its last part has begun.
  void playTune(std::string_view text, Here here = Here::current());

  // Axis 0 samples all four axes (one input read); 1–3 give the last sample.
  int readStick(int axis, Here here = Here::current());

  // Ends the program: a new line, the start text mode back, exit status 0.
  [[noreturn]] void endProgram(Here here = Here::current());

 private:
  Machine& machine_;
};

}  // namespace homeport
