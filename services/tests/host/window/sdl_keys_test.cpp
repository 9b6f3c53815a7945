// SDL's key events as the PC keyboard's codes.
#include "window/sdl_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "pc_keys.h"

namespace homeport {
namespace {

std::string ext(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }
std::string code(int c) { return std::string(1, static_cast<char>(c)); }

TEST(SdlKeys, KeyEventsThatTextInputDoesNotBring) {
  struct Case {
    SDL_Keycode key;
    Uint16 mod;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {SDLK_F1, KMOD_NONE, ext(59)},
      {SDLK_F2, KMOD_LSHIFT, ext(85)},
      {SDLK_RETURN, KMOD_NONE, code(13)},
      {SDLK_KP_ENTER, KMOD_NUM, code(13)},
      // Lock keys change nothing.
      {SDLK_ESCAPE, KMOD_CAPS, code(27)},
      {SDLK_TAB, KMOD_RSHIFT, ext(15)},
      {SDLK_BACKSPACE, KMOD_NONE, code(8)},
      {SDLK_DELETE, KMOD_NONE, ext(83)},
      {SDLK_RIGHT, KMOD_LCTRL, ext(116)},
      // The keypad is the cursor block without Num Lock, digits (text input) with it.
      {SDLK_KP_8, KMOD_NONE, ext(72)},
      {SDLK_KP_0, KMOD_NONE, ext(82)},
      {SDLK_KP_8, KMOD_NUM, std::nullopt},
      // Characters come through text input.
      {SDLK_a, KMOD_NONE, std::nullopt},
      {SDLK_a, KMOD_LSHIFT, std::nullopt},
      {SDLK_a, KMOD_RCTRL, code(1)},
      {SDLK_a, KMOD_LALT, ext(30)},
      {SDLK_5, KMOD_LALT, ext(124)},
      // AltGr makes characters, not Alt chords.
      {SDLK_q, KMOD_RALT | KMOD_MODE, std::nullopt},
      {SDLK_c, KMOD_LCTRL, std::string(kBreakText)},
      {SDLK_PAUSE, KMOD_RCTRL, std::string(kBreakText)},
      {SDLK_PAUSE, KMOD_NONE, std::nullopt},
      {SDLK_LSHIFT, KMOD_LSHIFT, std::nullopt},
      {SDLK_LCTRL, KMOD_LCTRL, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sdlKeyText(c.key, c.mod), c.text) << "key " << c.key << " mod " << c.mod;
  }
}

}  // namespace
}  // namespace homeport
