/*
 * Turns the bytes read from a terminal into PC key texts, keeping an unfinished key in a buffer
 * between calls. Both feed and flush run the same decode loop and differ only in its flag: feed
 * leaves a cut key waiting, flush settles it. The loop finds where each key ends, and the helpers
 * above it map a finished sequence to a key with its modifiers, or to nothing when they don't know
 * it.
 */
#include "terminal_keys.h"

#include <optional>

#include "pc_keys.h"

namespace homeport {

namespace {

constexpr char kEsc = '\x1b';

// The keys a terminal sends as one byte below 32, or DEL.
std::optional<std::string> controlByte(unsigned char b, KeyModifiers mods) {
  switch (b) {
    case '\r': return pcKeyText(PcKey::enter, mods);
    case '\t': return pcKeyText(PcKey::tab, mods);
    // Terminals send DEL for Backspace, and Ctrl+H as 8.
    case 0x7F:
    case 0x08: return pcKeyText(PcKey::backspace, mods);
    case 0x00: return pcChordText('2', {.ctrl = true});
    default: break;
  }
  // After Esc a control byte names its letter, so 3 becomes the chord of 'c'; 27 to 31 have no
  // letter and give no key.
  if (mods.alt) return b >= 1 && b <= 26 ? pcChordText(static_cast<char>('a' + b - 1), mods) : std::nullopt;
  return std::string(1, static_cast<char>(b));
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
KeyModifiers modifiersOf(int parameter) {
  // A missing parameter arrives as 0 and counts as no modifier, like 1. For example 6 leaves bits
  // 5, which is Shift with Ctrl.
  const int bits = parameter > 1 ? parameter - 1 : 0;
  // The mask 10 is 2 + 8, so Meta counts as Alt.
  return {.shift = (bits & 1) != 0, .ctrl = (bits & 4) != 0, .alt = (bits & 10) != 0};
}

std::optional<PcKey> letterKey(char final) {
  switch (final) {
    case 'A': return PcKey::up;
    case 'B': return PcKey::down;
    case 'C': return PcKey::right;
    case 'D': return PcKey::left;
    case 'H': return PcKey::home;
    case 'F': return PcKey::end;
    case 'P': return PcKey::f1;
    case 'Q': return PcKey::f2;
    case 'R': return PcKey::f3;
    case 'S': return PcKey::f4;
    case 'M': return PcKey::enter;  // the keypad's Enter in application mode
    default: return std::nullopt;
  }
}

std::optional<PcKey> tildeKey(int number) {
  switch (number) {
    case 1:
    case 7: return PcKey::home;
    case 2: return PcKey::ins;
    case 3: return PcKey::del;
    case 4:
    case 8: return PcKey::end;
    case 5: return PcKey::pgUp;
    case 6: return PcKey::pgDn;
    case 11: return PcKey::f1;
    case 12: return PcKey::f2;
    case 13: return PcKey::f3;
    case 14: return PcKey::f4;
    case 15: return PcKey::f5;
    case 17: return PcKey::f6;
    case 18: return PcKey::f7;
    case 19: return PcKey::f8;
    case 20: return PcKey::f9;
    case 21: return PcKey::f10;
    case 23: return PcKey::f11;
    case 24: return PcKey::f12;
    default: return std::nullopt;
  }
}

// The list holds at least one number, so callers may read the first unchecked. An empty field is 0
// and "1;5" gives 1 and 5. Digits stop counting once a number has reached 10000, which keeps long
// input from overflowing an int.
std::vector<int> numbersOf(std::string_view parameters) {
  std::vector<int> numbers{0};
  for (const char c : parameters) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9' && numbers.back() < 10000) {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
}

// A complete control sequence "ESC [ parameters final".
std::optional<std::string> csiKey(std::string_view parameters, char final) {
  const std::vector<int> n = numbersOf(parameters);
  // The modifiers are the second number: "1;5" before 'A' is Ctrl+Up.
  const KeyModifiers mods = modifiersOf(n.size() > 1 ? n[1] : 0);
  if (final == 'Z') return pcKeyText(PcKey::tab, {.shift = true});
  if (const auto key = letterKey(final)) return pcKeyText(*key, mods);
  // rxvt marks Ctrl with "^", Shift with "$" and both with "@" in place of "~".
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    KeyModifiers m = mods;
    if (final == '^' || final == '@') m.ctrl = true;
    if (final == '$' || final == '@') m.shift = true;
    if (const auto key = tildeKey(n[0])) return pcKeyText(*key, m);
  }
  return std::nullopt;
}

bool isParameterByte(char c) { return c >= 0x20 && c <= 0x3F; }
bool isFinalByte(char c) { return c >= 0x40 && c <= 0x7E; }

}  // namespace

std::vector<std::string> TerminalKeyDecoder::feed(std::string_view bytes) {
  buffer_.append(bytes);
  return decode(false);
}

std::vector<std::string> TerminalKeyDecoder::flush() { return decode(true); }

std::vector<std::string> TerminalKeyDecoder::decode(bool final) {
  std::vector<std::string> keys;
  // This view points into the buffer, so the buffer must stay unchanged until the loop is done.
  const std::string_view in = buffer_;
  std::size_t i = 0;
  // An empty result adds no key, though the loop still steps over its bytes; unknown sequences
  // thus vanish instead of showing up as typed text.
  auto put = [&keys](std::optional<std::string> key) {
    if (key) keys.push_back(std::move(*key));
  };
  while (i < in.size()) {
    const std::string_view rest = in.substr(i);
    const auto b = static_cast<unsigned char>(rest[0]);

    if (rest[0] == kEsc) {
      if (rest.size() == 1) {
        // Without the flag, a lone Esc may still be the start of a sequence.
        if (!final) break;
        put(pcKeyText(PcKey::esc, {}));
        i += 1;
        continue;
      }
      const char next = rest[1];
      // This must come before the general case, where the second "[" would count as the final byte
      // and the letter after it would be typed as text.
      if (next == '[' && rest.size() > 2 && rest[2] == '[') {
        // The Linux console's F1–F5: ESC [ [ A … E.
        if (rest.size() == 3) {
          if (!final) break;
          i += 3;
          continue;
        }
        if (rest[3] >= 'A' && rest[3] <= 'E') {
          // Relies on f1 to f5 being consecutive in PcKey: 'C' is 2 past 'A' and gives f3.
          put(pcKeyText(static_cast<PcKey>(static_cast<int>(PcKey::f1) + (rest[3] - 'A')), {}));
        }
        i += 4;
        continue;
      }
      if (next == '[') {
        std::size_t j = 2;
        while (j < rest.size() && isParameterByte(rest[j])) ++j;
        if (j == rest.size()) {
          if (!final) break;
          // Esc and "[" typed fast are Alt+[; a cut sequence is dropped.
          if (j == 2) put(pcChordText('[', {.alt = true}));
          i += j;
          continue;
        }
        if (isFinalByte(rest[j])) {
          // For ESC [ 1 ; 5 A, j is 5: the parameters are the three bytes from 2, and six bytes
          // are taken.
          put(csiKey(rest.substr(2, j - 2), rest[j]));
          i += j + 1;
        } else {
          i += j;  // broken off: what follows is decoded afresh
        }
        continue;
      }
      if (next == 'O') {
        // SS3, with an old xterm's modifier digit between: ESC O 5 A.
        std::size_t j = 2;
        if (j < rest.size() && rest[j] >= '0' && rest[j] <= '9') ++j;
        if (j == rest.size()) {
          if (!final) break;
          if (j == 2) put(pcChordText('o', {.alt = true}));
          i += j;
          continue;
        }
        // j is 3 only when a digit was skipped, so ESC O 5 A is Ctrl+Up and ESC O P plain F1.
        const KeyModifiers mods = modifiersOf(j == 3 ? rest[2] - '0' : 0);
        if (const auto key = letterKey(rest[j])) put(pcKeyText(*key, mods));
        i += j + 1;
        continue;
      }
      if (next == kEsc) {
        // Only the first Esc is taken, since the second may open a sequence: Esc Esc [ A gives
        // Esc, then Up.
        put(pcKeyText(PcKey::esc, {}));
        i += 1;
        continue;
      }
      // Esc as a prefix: the terminal's way to send Alt with a key.
      const auto n = static_cast<unsigned char>(next);
      if (n < 0x20 || n == 0x7F) {
        put(controlByte(n, {.alt = true}));
      } else if (n < 0x7F) {
        put(pcChordText(next, {.alt = true}));
      } else {
        put(pcKeyText(PcKey::esc, {}));  // Esc, then a character of its own
        i += 1;
        continue;
      }
      i += 2;
      continue;
    }

    if (b < 0x20 || b == 0x7F) {
      put(controlByte(b, {}));
      i += 1;
      continue;
    }
    if (b < 0x80) {
      keys.emplace_back(1, rest[0]);
      i += 1;
      continue;
    }
    // A UTF-8 character: wait for all its bytes.
    const std::size_t need = (b & 0xE0U) == 0xC0U ? 2 : (b & 0xF0U) == 0xE0U ? 3 : (b & 0xF8U) == 0xF0U ? 4 : 1;
    // A two-byte character whose first byte came alone waits here. A stray continuation byte needs
    // only 1, so it never holds up the keys after it.
    if (rest.size() < need && !final) break;
    std::size_t length = 1;
    if (const auto c = decodeUtf8(rest, length)) {
      if (const auto pc = cp437FromUnicode(*c)) keys.emplace_back(1, static_cast<char>(*pc));
    }
    i += length;
  }
  // Drops what was decoded and keeps the bytes from the break on, which the next call reads again
  // from their start.
  buffer_.erase(0, i);
  return keys;
}

}  // namespace homeport
