// terminal_colours: colours as a terminal can take them. A terminal that says it
// shows 24-bit colour (COLORTERM) gets the adapter's colours exactly; an xterm-like
// one with 256 colours the nearest of its fixed 240 (the cube and the greys, not
// the sixteen that each terminal's theme paints its own way); any other terminal
// the sixteen basic colours, which are the adapter's own sixteen.
//
// Implemented features:
//   [x] the depth from COLORTERM and TERM, or as --colors names it
//   [x] foreground and background escape codes at each depth
//   [x] TERM=dumb, or no TERM, refused (unless --colors says what the terminal takes)
//   [ ] no 88-colour or monochrome terminals: those get the sixteen
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "screen.h"

namespace homeport {

enum class ColourDepth { sixteen, palette256, trueColour };

// "16", "256" or "truecolor" (also "24bit"), as --colors takes them.
std::optional<ColourDepth> colourDepthNamed(std::string_view name);

// What the terminal can show, from its COLORTERM and TERM (either may be null).
ColourDepth colourDepthOf(const char* colorterm, const char* term);

// Why a terminal of this TERM (null when unset) cannot be drawn on, or empty: a dumb
// terminal, or none described, takes no escape codes.
std::string terminalRefusal(const char* term);

// The index (16–255) of the nearest colour of the xterm 256-colour palette.
int nearest256(Rgb colour);
// The nearest of the adapter's sixteen colours (0 black … 15 bright white).
int nearestAdapterColour(Rgb colour);

// The escape code that sets the foreground (or background) to `colour`.
void appendColourCode(std::string& out, bool foreground, Rgb colour, ColourDepth depth);

}  // namespace homeport
