/*
 * Starts TempView through runProgram with its name, description and wiring, and returns the result
 * as exit status.
 */
#include "house.h"
#include "tempview.h"

int main(int argc, char** argv) {
  return homeport::runProgram<homeport::TempView>("tempview",
                                                  "the inside and outside temperature, read from the game port", argc,
                                                  argv, homeport::thermometersWiring());
}
