// The live hosts' key texts: the PC keyboard's codes, SDL key events, and the bytes a
// terminal sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc_keys.h"
#include "terminal/terminal_keys.h"
#include "window/sdl_keys.h"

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

struct Sent {
  const char* what;
  std::string bytes;
  Keys keys;
};

const std::vector<Sent>& terminalCases() {
  static const std::vector<Sent> cases{
      {"printable", "aZ ~", {"a", "Z", " ", "~"}},
      {"Enter", "\r", {code(13)}},
      {"Ctrl+Enter (line feed)", "\n", {code(10)}},
      {"Tab", "\t", {code(9)}},
      {"Backspace as DEL", "\x7f", {code(8)}},
      {"Backspace as Ctrl+H", "\x08", {code(8)}},
      {"Ctrl+C is the break text", "\x03", {std::string(kBreakText)}},
      {"Ctrl+Space", std::string(1, '\0'), {ext(3)}},
      {"lone Esc", "\x1b", {code(27)}},
      {"Esc Esc", "\x1b\x1b", {code(27), code(27)}},
      {"Up", "\x1b[A", {ext(72)}},
      {"Left in application mode", "\x1bOD", {ext(75)}},
      {"Home", "\x1b[H", {ext(71)}},
      {"End, vt220", "\x1b[4~", {ext(79)}},
      {"Ins", "\x1b[2~", {ext(82)}},
      {"PgDn", "\x1b[6~", {ext(81)}},
      {"F1", "\x1bOP", {ext(59)}},
      {"F4", "\x1bOS", {ext(62)}},
      {"F5", "\x1b[15~", {ext(63)}},
      {"F6 after the gap at 16", "\x1b[17~", {ext(64)}},
      {"F10", "\x1b[21~", {ext(68)}},
      {"F12", "\x1b[24~", {ext(134)}},
      {"F1 on the Linux console", "\x1b[[A", {ext(59)}},
      {"F5 on the Linux console", "\x1b[[E", {ext(63)}},
      {"Ctrl+Right", "\x1b[1;5C", {ext(116)}},
      {"Shift+F1", "\x1b[1;2P", {ext(84)}},
      {"Alt+Del", "\x1b[3;3~", {ext(163)}},
      {"Ctrl+F5", "\x1b[15;5~", {ext(98)}},
      {"Ctrl+PgUp, rxvt", "\x1b[5^", {ext(132)}},
      {"Shift+Tab", "\x1b[Z", {ext(15)}},
      {"Alt+x", "\x1bx", {ext(45)}},
      {"Alt+Enter", "\x1b\r", {ext(28)}},
      {"Esc then Up", "\x1b\x1b[A", {code(27), ext(72)}},
      {"Alt+[ typed fast", "\x1b[", {ext(26)}},
      {"Alt+O typed fast", "\x1bO", {ext(24)}},
      {"a sequence of no key is dropped whole", "\x1b[200~hi\x1b[201~", {"h", "i"}},
      {"a cut sequence is dropped", "\x1b[1;5", {}},
      {"UTF-8 in the code page", "\xc3\xa9\xc2\xb0", {code(130), code(248)}},
      {"UTF-8 outside it", "\xe2\x82\xac!", {"!"}},
      {"a mix", "q\x1b[Bw", {"q", ext(80), "w"}},
  };
  return cases;
}

TEST(TerminalKeys, SequencesSentAtOnce) {
  for (const Sent& s : terminalCases()) {
    TerminalKeyDecoder decoder;
    Keys keys = decoder.feed(s.bytes);
    for (std::string& k : decoder.flush()) keys.push_back(std::move(k));
    EXPECT_EQ(keys, s.keys) << s.what;
    EXPECT_FALSE(decoder.pending()) << s.what;
  }
}

// A read may end anywhere in a key: the decoder waits for the rest instead of
// guessing, so byte by byte gives the same keys.
TEST(TerminalKeys, SequencesCutIntoSingleBytes) {
  for (const Sent& s : terminalCases()) {
    TerminalKeyDecoder decoder;
    Keys keys;
    for (const char b : s.bytes) {
      for (std::string& k : decoder.feed(std::string_view(&b, 1))) keys.push_back(std::move(k));
    }
    for (std::string& k : decoder.flush()) keys.push_back(std::move(k));
    EXPECT_EQ(keys, s.keys) << s.what;
  }
}

TEST(TerminalKeys, EscWaitsForThePause) {
  TerminalKeyDecoder decoder;
  EXPECT_EQ(decoder.feed("\x1b"), Keys{});
  EXPECT_TRUE(decoder.pending());
  // The rest of a sequence arriving before the pause makes it one key.
  EXPECT_EQ(decoder.feed("[B"), Keys{ext(80)});
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(decoder.feed("\x1b"), Keys{});
  EXPECT_EQ(decoder.flush(), Keys{code(27)});
  EXPECT_EQ(decoder.feed("a"), Keys{"a"});
}

}  // namespace
}  // namespace homeport
