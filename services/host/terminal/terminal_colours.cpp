/*
 * Turns a colour into the escape code for a terminal of a given depth. The depth comes from an
 * option's name or from two environment strings, and appendColourCode branches on it: the channels
 * as they are, a search of the fixed palette, or a search of the adapter's colours followed by a
 * bit swap. Nothing is cached, so each call searches again.
 */
#include "terminal_colours.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace homeport {

namespace {

// The levels of each channel in the 6 × 6 × 6 cube of the 256-colour palette.
constexpr std::array<int, 6> kCubeLevels{0, 95, 135, 175, 215, 255};

// No square root is taken, since the searches only compare distances.
int squaredDistance(Rgb a, Rgb b) {
  const int dr = a.r - b.r;
  const int dg = a.g - b.g;
  const int db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// Needs an index of 16 or more: a lower one makes `cube` negative and the table lookup out of
// range. Index 196 gives cube 180, digits 5, 0, 0 in base 6, so (255, 0, 0).
Rgb palette256(int index) {
  if (index >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  const int cube = index - 16;
  return {static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(cube / 36)]),
          static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(cube / 6 % 6)]),
          static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(cube % 6)])};
}

// The adapter's colours in the order of the terminal's basic eight: its bit 0 is
// blue and bit 2 red, the terminal's the other way round.
int ansiIndex(int adapter) {
  const int low = adapter & 7;
  // Adapter 12 has low bits 4, which become 1; with bit 3 kept the result is 9.
  const int swapped = ((low & 1) << 2) | (low & 2) | ((low & 4) >> 2);
  return swapped | (adapter & 8);
}

}  // namespace

std::optional<ColourDepth> colourDepthNamed(std::string_view name) {
  if (name == "16") return ColourDepth::sixteen;
  if (name == "256") return ColourDepth::palette256;
  if (name == "truecolor" || name == "24bit") return ColourDepth::trueColour;
  return std::nullopt;
}

ColourDepth colourDepthOf(const char* colorterm, const char* term) {
  if (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourDepth::trueColour;
  }
  if (term != nullptr && std::strstr(term, "256") != nullptr) return ColourDepth::palette256;
  return ColourDepth::sixteen;
}

std::string terminalRefusal(const char* term) {
  // A null pointer cannot make a string_view, so unset and empty are treated alike.
  const std::string_view name = term != nullptr ? term : "";
  if (!name.empty() && name != "dumb") return {};
  return (name.empty() ? std::string("the terminal has no description (TERM is not set)")
                       : std::string("the terminal (TERM=dumb) takes no escape codes")) +
         ": the picture cannot be drawn; set TERM, or give --colors 16, 256 or truecolor to draw anyway";
}

int nearest256(Rgb colour) {
  int best = 16;
  for (int i = 17; i < 256; ++i) {
    // Strictly less, so on a tie the lower index stays.
    if (squaredDistance(palette256(i), colour) < squaredDistance(palette256(best), colour)) best = i;
  }
  return best;
}

int nearestAdapterColour(Rgb colour) {
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    if (squaredDistance(adapterColour(i), colour) < squaredDistance(adapterColour(best), colour)) best = i;
  }
  return best;
}

void appendColourCode(std::string& out, bool foreground, Rgb colour, ColourDepth depth) {
  // The longest code, with three-digit channels, takes 19 characters and the terminating null.
  char text[32];
  int n = 0;
  switch (depth) {
    case ColourDepth::trueColour:
      n = std::snprintf(text, sizeof text, "\x1b[%d;2;%d;%d;%dm", foreground ? 38 : 48, colour.r, colour.g, colour.b);
      break;
    case ColourDepth::palette256:
      n = std::snprintf(text, sizeof text, "\x1b[%d;5;%dm", foreground ? 38 : 48, nearest256(colour));
      break;
    case ColourDepth::sixteen: {
      const int ansi = ansiIndex(nearestAdapterColour(colour));
      // Bright colours sit 60 above the basic ones: index 9 gives 91 as foreground, 101 as
      // background.
      const int base = (foreground ? 30 : 40) + ((ansi & 8) != 0 ? 60 : 0);
      n = std::snprintf(text, sizeof text, "\x1b[%dm", base + (ansi & 7));
      break;
    }
  }
  out.append(text, static_cast<std::size_t>(n));
}

}  // namespace homeport
