// key_help: the help over the picture (Ctrl+F1): the program's keys, the keys the
// window keeps for itself, and how the panel is worked.
//
// Implemented features:
//   [x] the program's keys in its own words (what Q does), and Ctrl-Break's three chords
//   [x] the window's own keys and what each does, as a table
//   [x] the panel's mouse, wheel and typing, and the game controllers' sticks and buttons
//   [x] centred on the picture, opaque, closed by its box or by Ctrl+F1 again
#pragma once

#include <SDL.h>

#include <array>
#include <string>
#include <string_view>

#include "program.h"
#include "widget_places.h"

namespace homeport {

// The keys the window keeps for itself, in the order the help shows them; every
// other key goes to the program.
struct HostKey {
  std::string_view keys;
  std::string_view does;
};
inline constexpr std::array<HostKey, 7> kHostKeys{{
    {"Ctrl+]", "the console: a prompt for the commands of --console ('help' lists them)"},
    {"Alt+Enter, F11", "fullscreen on or off (the picture keeps its 4:3 shape)"},
    {"Print Screen, Ctrl+F12", "saves the picture (320 x 200 and as shown) in Pictures/homeport"},
    {"Ctrl+F1", "this help on or off"},
    {"Ctrl+F2", "the panel hidden or shown"},
    {"Ctrl+F9, Ctrl+F10", "the sound down or up (the keyboard's volume keys too)"},
    {"Ctrl+F8", "the sound muted or back"},
}};

// Draws the help over the middle of `picture` for `program`; false once the person
// closed it with its box.
bool drawKeyHelp(const SDL_Rect& picture, const std::string& program, const Wiring& wiring, Places& places);

}  // namespace homeport
