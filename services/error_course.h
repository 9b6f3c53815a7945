// The error-course services of a program: its handler, the code of the error being
// handled, and the way back from the handler.
#pragma once

#include "call_site.h"
#include "errors.h"
#include "machine.h"

namespace homeport {

class ErrorCourse {
 public:
  explicit ErrorCourse(Machine& machine) : machine_(machine) {}

  // Installs or replaces the handler: from now on an error goes there instead of
  // ending the program, unless it happens while the handler runs.
  void onErrorGoto(Place handler, Here here = Here::current());
  // The code of the error being handled (the last one taken, once it has been left).
  int errorCode(Here here = Here::current()) const;
  // Leaves the handler and goes on at `place`, at the top level of the program.
  // Outside a handler it is "RESUME without error".
  [[noreturn]] void resumeAt(Place place, Here here = Here::current());

 private:
  Machine& machine_;
};

}  // namespace homeport
