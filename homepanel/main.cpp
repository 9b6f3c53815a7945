#include "homepanel.h"

int main(int argc, char** argv) {
  return homeport::runProgram<homeport::HomePanel>(
      "homepanel", "the status panel of a house: its appliances, temperatures and day", argc, argv);
}
