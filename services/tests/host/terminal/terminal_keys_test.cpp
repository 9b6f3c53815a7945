// The bytes a terminal sends, as the PC keyboard's codes.
#include "terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc_keys.h"

namespace homeport {
namespace {

using Keys = std::vector<std::string>;

// An extended key is two bytes, a zero and then the scan code, so ext(72) is 0, 72. The braces
// build the string byte by byte; a plain C string would end at the zero.
std::string ext(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }
std::string code(int c) { return std::string(1, static_cast<char>(c)); }

// `bytes` is a std::string so that it can hold the zero byte of Ctrl+Space. `keys` lists what feed
// and flush give together, in order; an empty list means that the input is swallowed.
struct Sent {
  const char* what;
  std::string bytes;
  Keys keys;
};

const std::vector<Sent>& terminalCases() {
  // In the sequences with a semicolon the second number is 1 plus the modifier bits (Shift 1, Alt
  // 2, Ctrl 4): 1;5C is Ctrl+Right, 3;3~ is Alt+Del. A hex escape takes in every hex digit after
  // it, so a new case with a to f or a digit right behind \x1b needs its literal split.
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
    // A new decoder for each case, so that bytes held from one cannot change the next.
    TerminalKeyDecoder decoder;
    Keys keys = decoder.feed(s.bytes);
    // flush stands for the pause after the last byte: only then is a lone Esc code 27, or Esc [
    // the key Alt+[.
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
      // The length is given because b has no terminator and may itself be zero. The view ends with
      // this pass of the loop, so the decoder must copy what it holds back.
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
  // Were Esc still held, this would be read as Alt+a, as Esc x is Alt+x above.
  EXPECT_EQ(decoder.feed("a"), Keys{"a"});
}

}  // namespace
}  // namespace homeport
