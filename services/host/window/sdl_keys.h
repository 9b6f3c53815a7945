// sdl_keys: SDL key events as PC key texts. Printable characters come through SDL's
// text input, which knows the keyboard layout; this gives the keys that text input
// does not: Enter, Esc, Tab, Backspace, the function and cursor keys, the keypad
// without Num Lock, and Ctrl and Alt chords.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>
#include <optional>
#include <string>

namespace homeport {

// The key text of a key going down with the modifier state `mod` (SDL_Keymod bits);
// nothing when the key is left to text input or gives no code. Ctrl+C and Ctrl+Pause
// give the break text.
std::optional<std::string> sdlKeyText(SDL_Keycode key, std::uint16_t mod);

}  // namespace homeport
