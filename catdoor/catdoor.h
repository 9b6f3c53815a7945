// catdoor: watches the switch on the cat flap. Closures are taken in turn as the cat
// going out and coming back in, the cat being inside when the program starts; each
// passage is shown on row 14 with the time of day and printed as one line.
#pragma once

#include <string>

#include "program.h"
#include "reading.h"

namespace homeport {

class CatDoor : public Program {
 public:
  explicit CatDoor(Machine& machine) : Program(machine) {}
  void run() override;

  void startUp();
  // Waiting for the cat to go out: the only time the quit keys are read.
  void outingWait();
  void outingPass();
  // Waiting for it to come back; the keyboard is left alone meanwhile.
  void returnWait();
  void returnPass();

  // Where the monitor shows whether the cat is in or out, for a host that reports it.
  static WiredState wiredCat();

  // What the monitor holds, for tests that look inside it.
  bool outingRecorded() const { return outFlag == 1; }
  bool switchClosed() const { return switchState == -1; }

 private:
  void showHeadings();

  std::string keyPressed;
  Reading switchState;  // −1 closed, 0 open
  Reading outFlag;      // 1 once the pass has recorded an outing
};

}  // namespace homeport
