#include "catdoor.h"

int main(int argc, char** argv) {
  homeport::Wiring wiring;
  wiring.buttons[0] = "cat flap";
  wiring.keys = "quits while the cat is in (keys are read only then); other keys are ignored";
  // The flap's switch closes while the flap swings open, and opens again behind the cat.
  wiring.buttonLabels[0] = "cat flap";
  wiring.buttonKinds[0] = "door";
  wiring.momentary[0] = true;
  wiring.states = {homeport::CatDoor::wiredCat()};
  wiring.prints = true;
  return homeport::runProgram<homeport::CatDoor>(
      "catdoor", "watches the cat flap and logs each time the cat goes out and comes back in", argc, argv, wiring);
}
