// pc_keys: the texts that keys give on the PC keyboard, for the live hosts. A key
// with a character code gives that code; a key without one (function keys, cursor
// keys, Alt chords) gives 0 and its scan code. The hosts only say which key went
// down with which modifiers; the codes are all here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace homeport {

// clang-format off
enum class PcKey {
  enter, esc, tab, backspace,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  up, down, left, right, home, end, pgUp, pgDn, ins, del,
};
// clang-format on

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The text of a named key with modifiers; nothing for a chord the keyboard gives no
// code for (Alt+Shift+F1 is Alt+F1, Ctrl+Shift+Up is Ctrl+Up).
std::optional<std::string> pcKeyText(PcKey key, KeyModifiers mods);

// A character key held with Ctrl or Alt: Ctrl+A … Ctrl+Z give the control codes 1–26,
// Alt+letter and Alt+digit give 0 and the key's scan code. `base` is the character
// the key shows unshifted. Nothing when neither modifier is down or the chord has no
// code.
std::optional<std::string> pcChordText(char base, KeyModifiers mods);

// The text that means Ctrl-Break to the hosts: Ctrl+C and Ctrl+Pause give it, and a
// host hands it over as a break rather than as a key.
inline constexpr std::string_view kBreakText{"\x03", 1};

// The code page of the adapter's font: a character's code there, if it has one.
// Printable ASCII is itself; the upper half holds accented letters, box drawing and
// a few symbols (U+00E9 é is 130, U+00B0 ° is 248).
std::optional<std::uint8_t> cp437FromUnicode(char32_t c);

// Typed text (UTF-8) as keys: one key for each character that has a printable code,
// the others dropped.
std::vector<std::string> keysForText(std::string_view utf8);

// One code point from the front of `utf8`; `length` gets the bytes it took (at least
// 1). A malformed or cut-off sequence gives nothing and takes its first byte.
std::optional<char32_t> decodeUtf8(std::string_view utf8, std::size_t& length);

}  // namespace homeport
