/*
 * Translates named keys, chords and text into the key texts that the keyboard queue holds: one
 * character for a character code, or a 0 and a scan code. Named keys use a table with a column per
 * modifier, chords use arithmetic and switches, and text is decoded from UTF-8 and looked up in
 * the code page. A key or character without an equivalent gives nothing, and keysForText leaves it
 * out.
 */
#include "pc_keys.h"

#include <array>

#include "keyboard.h"

namespace homeport {

namespace {

std::string extended(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }
std::string code(int c) { return std::string(1, static_cast<char>(c)); }

// A code of the keyboard's table: 0 none, 1–255 a character code, 256 + n the
// extended code 0, n.
constexpr int kNone = 0;
// Adding 256 keeps scan codes apart from character codes in one int: Shift+F1 is ext(84) = 340,
// which textOf turns back into 0 and 84.
constexpr int ext(int scanCode) { return 256 + scanCode; }

std::optional<std::string> textOf(int c) {
  if (c == kNone) return std::nullopt;
  if (c >= 256) return extended(c - 256);
  return code(c);
}

struct KeyRow {
  PcKey key;
  const char* name;  // the plain key's text comes from keyTextForName
  int shifted, withCtrl, withAlt;
};

// The enhanced keyboard's codes. The grey cursor keys give the same code with and
// without Shift.
constexpr std::array<KeyRow, 26> kKeyRows{{
    {PcKey::enter, "Enter", '\r', '\n', ext(28)},        {PcKey::esc, "Esc", 27, 27, ext(1)},
    {PcKey::tab, "Tab", ext(15), ext(148), ext(165)},    {PcKey::backspace, "Backspace", 8, 127, ext(14)},
    {PcKey::f1, "F1", ext(84), ext(94), ext(104)},       {PcKey::f2, "F2", ext(85), ext(95), ext(105)},
    {PcKey::f3, "F3", ext(86), ext(96), ext(106)},       {PcKey::f4, "F4", ext(87), ext(97), ext(107)},
    {PcKey::f5, "F5", ext(88), ext(98), ext(108)},       {PcKey::f6, "F6", ext(89), ext(99), ext(109)},
    {PcKey::f7, "F7", ext(90), ext(100), ext(110)},      {PcKey::f8, "F8", ext(91), ext(101), ext(111)},
    {PcKey::f9, "F9", ext(92), ext(102), ext(112)},      {PcKey::f10, "F10", ext(93), ext(103), ext(113)},
    {PcKey::f11, nullptr, ext(135), ext(137), ext(139)}, {PcKey::f12, nullptr, ext(136), ext(138), ext(140)},
    {PcKey::up, "Up", ext(72), ext(141), ext(152)},      {PcKey::down, "Down", ext(80), ext(145), ext(160)},
    {PcKey::left, "Left", ext(75), ext(115), ext(155)},  {PcKey::right, "Right", ext(77), ext(116), ext(157)},
    {PcKey::home, "Home", ext(71), ext(119), ext(151)},  {PcKey::end, "End", ext(79), ext(117), ext(159)},
    {PcKey::pgUp, "PgUp", ext(73), ext(132), ext(153)},  {PcKey::pgDn, "PgDn", ext(81), ext(118), ext(161)},
    {PcKey::ins, "Ins", ext(82), ext(146), ext(162)},    {PcKey::del, "Del", ext(83), ext(147), ext(163)},
}};

// The scan codes of the letter keys, a to z.
// clang-format off
constexpr std::array<int, 26> kLetterScanCodes{30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                               49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The upper half of the adapter's code page, from code 128 on.
constexpr std::array<char32_t, 128> kUpperHalf{
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

}  // namespace

std::optional<std::string> pcKeyText(PcKey key, KeyModifiers mods) {
  for (const KeyRow& row : kKeyRows) {
    if (row.key != key) continue;
    // Alt wins over Ctrl, and both over Shift, as in the keyboard's own table.
    if (mods.alt) return textOf(row.withAlt);
    if (mods.ctrl) return textOf(row.withCtrl);
    if (mods.shift) return textOf(row.shifted);
    if (row.name != nullptr) return keyTextForName(row.name);
    // Only F11 and F12 have a null name in the table, so a key that is not F11 here is F12.
    return extended(key == PcKey::f11 ? 133 : 134);
  }
  return std::nullopt;
}

// Without Alt or Ctrl the result is nothing, with or without Shift. Alt is tested first, so
// Ctrl+Alt+A gives the Alt code.
std::optional<std::string> pcChordText(char base, KeyModifiers mods) {
  const char c = (base >= 'A' && base <= 'Z') ? static_cast<char>(base - 'A' + 'a') : base;
  if (mods.alt) {
    if (c >= 'a' && c <= 'z') return extended(kLetterScanCodes[static_cast<std::size_t>(c - 'a')]);
    // The digits 1 to 9 take 120 to 128 in a row; 0 follows 9 with 129, so it needs its own line.
    if (c >= '1' && c <= '9') return extended(120 + (c - '1'));
    if (c == '0') return extended(129);
    switch (c) {
      case '-': return extended(130);
      case '=': return extended(131);
      case '[': return extended(26);
      case ']': return extended(27);
      case ';': return extended(39);
      case '\'': return extended(40);
      case '`': return extended(41);
      case '\\': return extended(43);
      case ',': return extended(51);
      case '.': return extended(52);
      case '/': return extended(53);
      default: return std::nullopt;
    }
  }
  if (mods.ctrl) {
    // The letter's place in the alphabet is its code: Ctrl+C gives 3, the same text that a break
    // gives in Keyboard::poll.
    if (c >= 'a' && c <= 'z') return code(c - 'a' + 1);
    switch (c) {
      case '[': return code(27);
      case '\\': return code(28);
      case ']': return code(29);
      case '6': return code(30);
      case '-': return code(31);
      case '2': return extended(3);  // the NUL character is a key without a code
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

// The table's index plus 128 is the code: 'é' at index 2 gives 130. Control characters and 127
// give nothing.
std::optional<std::uint8_t> cp437FromUnicode(char32_t c) {
  if (c >= 32 && c <= 126) return static_cast<std::uint8_t>(c);
  for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
    if (kUpperHalf[i] == c) return static_cast<std::uint8_t>(128 + i);
  }
  return std::nullopt;
}

// Decodes the character at the front of the text. `length` tells the caller how far to move on:
// the whole sequence on success, 1 on failure, so that decoding resumes at the very next byte.
std::optional<char32_t> decodeUtf8(std::string_view utf8, std::size_t& length) {
  length = 1;
  if (utf8.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(utf8[0]);
  if (lead < 0x80) return lead;
  std::size_t need = 0;
  char32_t c = 0;
  if ((lead & 0xE0U) == 0xC0U) {
    need = 2;
    c = lead & 0x1FU;
  } else if ((lead & 0xF0U) == 0xE0U) {
    need = 3;
    c = lead & 0x0FU;
  } else if ((lead & 0xF8U) == 0xF0U) {
    need = 4;
    c = lead & 0x07U;
  } else {
    return std::nullopt;
  }
  // A sequence cut off by the end of the text is refused before the loop could read past it.
  if (utf8.size() < need) return std::nullopt;
  for (std::size_t i = 1; i < need; ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if ((b & 0xC0U) != 0x80U) return std::nullopt;
    // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and (3 << 6) | 0x29 is
    // 0xE9, 'é'.
    c = (c << 6) | (b & 0x3FU);
  }
  // Overlong forms and surrogates are not characters.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // kLeast is indexed by the sequence's length: C0 80 decodes to 0, less than the 0x80 that two
  // bytes must reach, and is refused.
  if (c < kLeast[need] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  length = need;
  return c;
}

// Characters below 32, such as a newline or a tab, have no code in cp437FromUnicode and are
// dropped too.
std::vector<std::string> keysForText(std::string_view utf8) {
  std::vector<std::string> keys;
  while (!utf8.empty()) {
    std::size_t length = 1;
    if (const auto c = decodeUtf8(utf8, length)) {
      if (const auto pc = cp437FromUnicode(*c)) keys.push_back(code(*pc));
    }
    // The length is at least 1 even after a failure, so the loop also ends on malformed text.
    utf8.remove_prefix(length);
  }
  return keys;
}

}  // namespace homeport
