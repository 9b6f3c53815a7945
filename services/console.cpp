/*
 * Forwards a program's screen and keyboard calls to the machine's devices. Each call first hands
 * its source place to the machine, so an error raised further down can name the calling statement;
 * screen calls do this through one shared helper.
 */
#include "console.h"

namespace homeport {

Screen& Console::screen(const Here& here) {
  machine_.at(here);
  return machine_.screen();
}

void Console::setScreenMode(int mode, Here here) { screen(here).setScreenMode(mode); }
void Console::setScreenMode(int mode, int burst, Here here) { screen(here).setScreenMode(mode, burst); }
void Console::setColors(int background, int palette, Here here) { screen(here).setColors(background, palette); }
void Console::clearScreen(Here here) { screen(here).clearScreen(); }
void Console::hideKeyLine(Here here) { screen(here).hideKeyLine(); }
void Console::locateCursor(int row, int column, Here here) { screen(here).locateCursor(row, column); }
void Console::printText(std::string_view text, Here here) { screen(here).printText(text); }
void Console::printNumber(Reading value, Here here) { screen(here).printNumber(value); }
void Console::endLine(Here here) { screen(here).endLine(); }

void Console::fillBox(int x1, int y1, int x2, int y2, int colour, Here here) {
  screen(here).fillBox(x1, y1, x2, y2, colour);
}

void Console::fillBox(int x1, int y1, int x2, int y2, Reading colour, Here here) {
  // The place is set before toInteger runs, so an error from the conversion belongs to this call.
  Screen& s = screen(here);
  s.fillBox(x1, y1, x2, y2, colour.toInteger());
}

std::string Console::pollKey(Here here) {
  machine_.at(here);
  // Keys that are due arrive during this read; polling first would miss them.
  machine_.inputRead();
  return machine_.keyboard().poll();
}

}  // namespace homeport
