#include "catdoor.h"

int main(int argc, char** argv) {
  homeport::Wiring wiring;
  wiring.buttons[0] = "cat flap";
  wiring.keys = "quits while the cat is in (keys are read only then); other keys are ignored";
  return homeport::runProgram<homeport::CatDoor>(
      "catdoor", "watches the cat flap and logs each time the cat goes out and comes back in", argc, argv, wiring);
}
