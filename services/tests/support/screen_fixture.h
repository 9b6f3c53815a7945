// The screen as the programs work in it, for the tests of the screen and of what it
// draws: mode 1 with the panel's colours, and the rows of its text grid.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "screen.h"

namespace homeport::testing {

// Row r (from 1) of the text grid.
inline std::string row(const Screen& s, int r) { return s.textGrid().at(static_cast<std::size_t>(r - 1)); }

// What the programs work in: mode 1 with the panel's colours.
struct MediumScreen : ::testing::Test {
  MediumScreen() {
    screen.setScreenMode(1, 0);
    screen.setColors(1, 0);
  }
  Screen screen;
};

}  // namespace homeport::testing
