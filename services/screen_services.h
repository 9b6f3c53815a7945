// screen_services: what a program does with its screen, its text output and its keyboard.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "call_site.h"
#include "machine.h"
#include "reading.h"

namespace homeport {

class ScreenServices {
 public:
  explicit ScreenServices(Machine& machine) : machine_(machine) {}

  void setScreenMode(int mode, Here here = Here::current());
  void setScreenMode(int mode, int burst, Here here = Here::current());
  void setColors(int background, int palette, Here here = Here::current());
  void clearScreen(Here here = Here::current());
  void hideKeyLine(Here here = Here::current());
  void locateCursor(int row, int column, Here here = Here::current());
  void printText(std::string_view text, Here here = Here::current());
  void printNumber(Reading value, Here here = Here::current());
  void endLine(Here here = Here::current());
  void fillBox(int x1, int y1, int x2, int y2, int colour, Here here = Here::current());
  // A Reading as the colour is rounded to an integer first ("Overflow" out of range).
  void fillBox(int x1, int y1, int x2, int y2, Reading colour, Here here = Here::current());
  std::string pollKey(Here here = Here::current());

 private:
  Screen& screen(const Here& here);
  Machine& machine_;
};

}  // namespace homeport
