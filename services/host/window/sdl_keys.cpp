/*
 * Turns an SDL key press and its modifier bits into the text the program receives for that key.
 * sdlKeyText tries the break keys first, then the keys namedKey knows, then Ctrl and Alt chords of
 * printable ASCII keys. What none of these takes returns nothing. No state is kept between calls.
 */
#include "sdl_keys.h"

#include "pc_keys.h"

namespace homeport {

namespace {

std::optional<PcKey> namedKey(SDL_Keycode key, bool numLock) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return PcKey::enter;
    case SDLK_ESCAPE: return PcKey::esc;
    case SDLK_TAB: return PcKey::tab;
    case SDLK_BACKSPACE: return PcKey::backspace;
    case SDLK_F1: return PcKey::f1;
    case SDLK_F2: return PcKey::f2;
    case SDLK_F3: return PcKey::f3;
    case SDLK_F4: return PcKey::f4;
    case SDLK_F5: return PcKey::f5;
    case SDLK_F6: return PcKey::f6;
    case SDLK_F7: return PcKey::f7;
    case SDLK_F8: return PcKey::f8;
    case SDLK_F9: return PcKey::f9;
    case SDLK_F10: return PcKey::f10;
    case SDLK_F11: return PcKey::f11;
    case SDLK_F12: return PcKey::f12;
    case SDLK_UP: return PcKey::up;
    case SDLK_DOWN: return PcKey::down;
    case SDLK_LEFT: return PcKey::left;
    case SDLK_RIGHT: return PcKey::right;
    case SDLK_HOME: return PcKey::home;
    case SDLK_END: return PcKey::end;
    case SDLK_PAGEUP: return PcKey::pgUp;
    case SDLK_PAGEDOWN: return PcKey::pgDn;
    case SDLK_INSERT: return PcKey::ins;
    case SDLK_DELETE: return PcKey::del;
    default: break;
  }
  // Without Num Lock the keypad is the cursor block; with it, text input gives digits.
  if (numLock) return std::nullopt;
  // These come last because they depend on Num Lock: with it off keypad 7 is Home, with it on the
  // function has already returned nothing.
  switch (key) {
    case SDLK_KP_7: return PcKey::home;
    case SDLK_KP_8: return PcKey::up;
    case SDLK_KP_9: return PcKey::pgUp;
    case SDLK_KP_4: return PcKey::left;
    case SDLK_KP_6: return PcKey::right;
    case SDLK_KP_1: return PcKey::end;
    case SDLK_KP_2: return PcKey::down;
    case SDLK_KP_3: return PcKey::pgDn;
    case SDLK_KP_0: return PcKey::ins;
    case SDLK_KP_PERIOD: return PcKey::del;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> sdlKeyText(SDL_Keycode key, std::uint16_t mod) {
  KeyModifiers mods;
  mods.shift = (mod & KMOD_SHIFT) != 0;
  // AltGr is a shift for more characters, which text input brings.
  mods.alt = (mod & KMOD_ALT) != 0 && (mod & KMOD_MODE) == 0;
  mods.ctrl = (mod & KMOD_CTRL) != 0;

  // Neither key is in namedKey, so without Ctrl both end at the final nullopt.
  if (mods.ctrl && (key == SDLK_PAUSE || key == SDLK_SCROLLLOCK)) return std::string(kBreakText);
  // A named key passes its modifiers on, so Shift counts here even without Ctrl or Alt.
  if (const auto named = namedKey(key, (mod & KMOD_NUM) != 0)) return pcKeyText(*named, mods);
  // Character keys report the character they show unshifted.
  if ((mods.alt || mods.ctrl) && key >= 32 && key <= 126) return pcChordText(static_cast<char>(key), mods);
  // A plain or shifted letter arrives here, as does an AltGr character when Ctrl is not reported
  // with it.
  return std::nullopt;
}

}  // namespace homeport
