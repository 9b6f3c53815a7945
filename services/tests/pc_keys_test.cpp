// The PC keyboard's codes, which the live hosts' keys become: named keys with their
// modifiers, chords, and typed text in the font's code page.
#include "pc_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace homeport {
namespace {

using Keys = std::vector<std::string>;

std::string ext(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }
std::string code(int c) { return std::string(1, static_cast<char>(c)); }

TEST(PcKeys, NamedKeysWithModifiers) {
  struct Case {
    PcKey key;
    KeyModifiers mods;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {PcKey::f1, {}, ext(59)},
      {PcKey::f10, {}, ext(68)},
      {PcKey::f1, {.shift = true}, ext(84)},
      {PcKey::f10, {.ctrl = true}, ext(103)},
      {PcKey::f10, {.alt = true}, ext(113)},
      {PcKey::f11, {}, ext(133)},
      {PcKey::f12, {.ctrl = true}, ext(138)},
      {PcKey::up, {}, ext(72)},
      // The grey cursor keys ignore Shift.
      {PcKey::left, {.shift = true}, ext(75)},
      {PcKey::right, {.ctrl = true}, ext(116)},
      {PcKey::pgDn, {.ctrl = true}, ext(118)},
      {PcKey::del, {.alt = true}, ext(163)},
      {PcKey::enter, {}, code(13)},
      {PcKey::enter, {.ctrl = true}, code(10)},
      {PcKey::esc, {}, code(27)},
      {PcKey::tab, {.shift = true}, ext(15)},
      {PcKey::backspace, {}, code(8)},
      {PcKey::backspace, {.ctrl = true}, code(127)},
      // Alt wins over Ctrl and Shift.
      {PcKey::f2, {.shift = true, .ctrl = true, .alt = true}, ext(105)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pcKeyText(c.key, c.mods), c.text) << "key " << static_cast<int>(c.key);
  }
}

// The scan codes run along the keyboard's rows, not the alphabet.
TEST(PcKeys, AltLettersFollowTheKeyboardRows) {
  struct Row {
    std::string letters;
    int first;
  };
  for (const Row& row : {Row{"qwertyuiop", 16}, Row{"asdfghjkl", 30}, Row{"zxcvbnm", 44}}) {
    for (std::size_t i = 0; i < row.letters.size(); ++i) {
      EXPECT_EQ(pcChordText(row.letters[i], {.alt = true}), ext(row.first + static_cast<int>(i))) << row.letters[i];
      const char upper = static_cast<char>(row.letters[i] - 'a' + 'A');
      EXPECT_EQ(pcChordText(upper, {.alt = true}), ext(row.first + static_cast<int>(i))) << upper;
    }
  }
}

TEST(PcKeys, CtrlAndAltChords) {
  struct Case {
    char base;
    KeyModifiers mods;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {'a', {.ctrl = true}, code(1)},
      {'Z', {.ctrl = true}, code(26)},
      {'c', {.ctrl = true}, std::string(kBreakText)},
      {'[', {.ctrl = true}, code(27)},
      {'2', {.ctrl = true}, ext(3)},
      {'1', {.alt = true}, ext(120)},
      {'0', {.alt = true}, ext(129)},
      {'=', {.alt = true}, ext(131)},
      {'!', {.alt = true}, std::nullopt},
      {'a', {}, std::nullopt},
      {'a', {.shift = true}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pcChordText(c.base, c.mods), c.text) << c.base;
}

TEST(PcKeys, TypedTextInTheFontsCodePage) {
  EXPECT_EQ(keysForText("a Z~"), (Keys{"a", " ", "Z", "~"}));
  EXPECT_EQ(keysForText("é°ü½"), (Keys{code(130), code(248), code(129), code(171)}));
  // Characters the code page lacks, and broken UTF-8, give no key.
  EXPECT_EQ(keysForText("€x"), (Keys{"x"}));
  EXPECT_EQ(keysForText("\xC3"), Keys{});
  EXPECT_EQ(keysForText("\xC0\xAFy"), (Keys{"y"}));  // an overlong "/"
  EXPECT_EQ(keysForText("\xE2\x82"), Keys{});
}

}  // namespace
}  // namespace homeport
