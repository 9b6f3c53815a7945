/*
 * Carries a program's screen and keyboard calls to the machine behind them, handing it the call
 * site before the work itself begins.
 */
#include "screen_services.h"

namespace homeport {

Screen& ScreenServices::screen(const Here& here) {
  machine_.at(here);
  return machine_.screen();
}

// With no burst given, the screen keeps the one from the last call that gave it.
void ScreenServices::setScreenMode(int mode, Here here) { screen(here).setScreenMode(mode); }
void ScreenServices::setScreenMode(int mode, int burst, Here here) { screen(here).setScreenMode(mode, burst); }
void ScreenServices::setColors(int background, int palette, Here here) { screen(here).setColors(background, palette); }
void ScreenServices::clearScreen(Here here) { screen(here).clearScreen(); }
void ScreenServices::hideKeyLine(Here here) { screen(here).hideKeyLine(); }
void ScreenServices::locateCursor(int row, int column, Here here) { screen(here).locateCursor(row, column); }
void ScreenServices::printText(std::string_view text, Here here) { screen(here).printText(text); }
void ScreenServices::printNumber(Reading value, Here here) { screen(here).printNumber(value); }
void ScreenServices::endLine(Here here) { screen(here).endLine(); }

void ScreenServices::fillBox(int x1, int y1, int x2, int y2, int colour, Here here) {
  screen(here).fillBox(x1, y1, x2, y2, colour);
}

void ScreenServices::fillBox(int x1, int y1, int x2, int y2, Reading colour, Here here) {
  // Fetched before the colour is converted, so the machine already has this call's site when
  // toInteger() raises "Overflow".
  Screen& s = screen(here);
  s.fillBox(x1, y1, x2, y2, colour.toInteger());
}

std::string ScreenServices::pollKey(Here here) {
  machine_.at(here);
  // The machine is told of the read before the poll, whatever the poll then returns.
  machine_.inputRead();
  return machine_.keyboard().poll();
}

}  // namespace homeport
