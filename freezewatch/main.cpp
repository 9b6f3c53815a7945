#include "freezewatch.h"
#include "house.h"

int main(int argc, char** argv) {
  return homeport::runProgram<homeport::FreezeWatch>(
      "freezewatch", "the inside and outside temperature, with an alarm when it freezes outside", argc, argv,
      homeport::thermometersWiring());
}
