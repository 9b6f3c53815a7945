/*
 * Reads the line grammar of scripts and the console into event values, and writes such values back
 * as lines. Text goes through Tokenizer, which yields words and quoted texts, then through
 * LineParser, which picks a reader by the command word and checks the number of arguments before
 * it uses them. parseScript does this for each line of a script, parseCommand for a single command
 * without a time, and parseConsoleCommand tries help and show first. A wrong line throws
 * ScriptError with its number, so a caller gets a complete result or none. The writing half shares
 * the name tables and mirrors the tokenizer's escapes; a change to one side needs the same change
 * on the other.
 */
#include "grammar.h"

#include <cctype>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "keyboard.h"

namespace homeport {

namespace {

// A message that quotes a script's own bytes, made safe for a terminal: control and
// other non-printable bytes as \xNN, and a very long one cut short.
std::string printable(std::string_view message) {
  // Counts bytes of input, not of output: each may grow to four characters, so the longest result
  // is 400 * 4 + 3 = 1603 characters.
  constexpr std::size_t kMost = 400;
  std::string out;
  for (const char c : message.substr(0, kMost)) {
    // Where char is signed, byte E9 would reach the format as a negative int and print as
    // FFFFFFE9; the cast keeps it to two digits.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  if (message.size() > kMost) out += "...";
  return out;
}

std::string reportOf(int line, const std::string& message) {
  return line > 0 ? "script line " + std::to_string(line) + ": " + printable(message) : "script " + printable(message);
}

// Whether a text was quoted is kept because it changes the meaning: a bare Enter after key is a
// key's name, while a quoted one is five characters and is refused.
struct Token {
  std::string text;
  bool quoted = false;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Bytes above 127 fail whether char is signed (they are negative) or unsigned (they exceed 126).
bool isPrintable(char c) { return c >= 32 && c <= 126; }

// Splits one line into words and quoted texts, up to a "#" outside quotes.
class Tokenizer {
 public:
  // Holds only a view, so the line must outlive the call of tokens().
  Tokenizer(std::string_view line, int lineNumber) : line_(line), lineNumber_(lineNumber) {}

  std::vector<Token> tokens() {
    std::vector<Token> out;
    while (pos_ < line_.size()) {
      if (isBlank(line_[pos_])) {
        ++pos_;
      } else if (line_[pos_] == '#') {
        break;
      } else {
        // The character here is neither a blank nor "#", so both readers consume at least one and
        // the loop always moves on.
        out.push_back(line_[pos_] == '"' ? quoted() : word());
      }
    }
    return out;
  }

 private:
  [[noreturn]] void fail(const std::string& message) const { throw ScriptError(lineNumber_, message); }
  bool atEnd() const { return pos_ == line_.size(); }
  // A "#" ends a word even without a blank before it: "12#note" is the word 12 and a comment.
  bool atSeparator() const { return atEnd() || isBlank(line_[pos_]) || line_[pos_] == '#'; }

  Token word() {
    Token t;
    while (!atSeparator()) {
      if (line_[pos_] == '"') fail("a quote inside the word '" + t.text + "...' (quote the whole text)");
      t.text += line_[pos_++];
    }
    return t;
  }

  Token quoted() {
    Token t{"", true};
    ++pos_;
    for (;;) {
      // Tested before every read, because a line may end at any point inside the quotes.
      if (atEnd()) fail("unterminated quote");
      const char c = line_[pos_++];
      if (c == '"') break;
      // Tabs, control bytes and bytes above 126 must be written as escapes; a raw one is refused,
      // not passed through.
      if (!isPrintable(c)) fail("a quoted text may hold only printable characters");
      if (c != '\\') {
        t.text += c;
        continue;
      }
      if (atEnd()) fail("unterminated quote");
      const char e = line_[pos_++];
      if (e == '"' || e == '\\') {
        t.text += e;
      } else if (e == 'r') {
        t.text += '\r';  // the Enter key
      } else if (e == 'x') {
        t.text += hexByte();
      } else {
        fail(std::string("unknown escape \\") + e + " in a quoted text (use \\\", \\\\, \\r or \\xNN)");
      }
    }
    // "ab"cd would otherwise become two tokens without a gap; a comment may follow directly.
    if (!atSeparator()) fail("a quoted text must be followed by a blank");
    return t;
  }

  // \xNN: any byte by its two hexadecimal digits, for a key that has no character of
  // its own (Ctrl+A is "\x01", F11 "\x00\x85").
  char hexByte() {
    int value = 0;
    for (int i = 0; i < 2; ++i) {
      // The end of the line counts as a bad digit, so a cut-off escape gets the same message as a
      // wrong one. For \x85 the loop makes 8, then 8 * 16 + 5 = 133.
      const int digit = atEnd() ? -1 : hexValue(line_[pos_]);
      if (digit < 0) fail("\\x needs two hexadecimal digits, such as \\x1B");
      value = value * 16 + digit;
      ++pos_;
    }
    return static_cast<char>(value);
  }

  static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }

  std::string_view line_;
  int lineNumber_;
  std::size_t pos_ = 0;
};

// Longest run the clock can count without overflow, with room to spare: about three
// years, more than any script could mean.
constexpr Time kMaxWholeSeconds = 100'000'000;
// Ten decimals name every unit of the clock (about 0.84 ns) exactly, so that a recording
// gives back each time as it was; nine would miss some.
constexpr int kMaxDecimals = 10;

// `fraction` / 10^decimals of a second in clock units, to the nearest unit (halves up).
Time fractionUnits(Time fraction, int decimals) {
  // Without decimals the scale stays 1 and the fraction is 0, so a whole number of seconds adds no
  // units. For ".5" the scale is 10 and the result (5 * kUnitsPerSecond + 5) / 10, half a second.
  Time scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // fraction < 10^9 and kUnitsPerSecond < 1.2 * 10^9: the product fits in 64 bits; at
  // ten decimals the same quotient is taken with the thousand cancelled out.
  if (decimals <= 9) return (fraction * kUnitsPerSecond + scale / 2) / scale;
  // The scale is 10^10 here, so the divisor is 10^7 and half of it 5 * 10^6. The form above could
  // reach about 1.2 * 10^19, more than a signed 64-bit number holds.
  return (fraction * kTimerHz + scale / 2000) / (scale / 1000);
}

}  // namespace

// Seconds as digits with at most one point. "12", "0.25", ".5" and "5." are read; an empty text, a
// lone point, a sign and an exponent are refused.
std::optional<Time> parseTime(std::string_view text) {
  Time whole = 0;
  std::size_t i = 0;
  bool digits = false;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    whole = whole * 10 + (text[i] - '0');
    digits = true;
    // Tested after each digit, so that a number of any length is refused long before it could
    // overflow.
    if (whole > kMaxWholeSeconds) return std::nullopt;
  }
  Time fraction = 0;
  int decimals = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && isDigit(text[i]); ++i, ++decimals) {
      // An eleventh decimal is refused even when it is 0, since fractionUnits can take no more
      // than ten.
      if (decimals == kMaxDecimals) return std::nullopt;
      fraction = fraction * 10 + (text[i] - '0');
      digits = true;
    }
  }
  if (!digits || i != text.size()) return std::nullopt;
  // A fraction such as .9999999999 rounds up to a full second of units; the sum then carries it
  // into the next second.
  return whole * kUnitsPerSecond + fractionUnits(fraction, decimals);
}

// The order and the label words must match what digestLine checks by position: 14 words, with a
// label at each even place from 2 to 12.
std::string digestText(const RunDigest& d) {
  return "digest " + d.sha256 + " printer " + std::to_string(d.printerLines) + " lines " + d.printer + " sound " +
         std::to_string(d.soundParts) + " parts " + d.sound + " screen " + d.screen + " status " +
         std::to_string(d.status);
}

std::string timeText(Time t) {
  // The grammar has no minus sign, so a negative time is written as 0.
  if (t < 0) t = 0;
  const Time whole = t / kUnitsPerSecond;
  const Time units = t % kUnitsPerSecond;
  std::string text = std::to_string(whole);
  if (units == 0) return text;
  // The fewest decimals that read back as exactly these units.
  Time scale = 1;
  for (int decimals = 1; decimals <= kMaxDecimals; ++decimals) {
    scale *= 10;
    // The nearest fraction with this many decimals. Half a second gives 5 at one decimal, which
    // reads back exactly, so the loop stops there with ".5".
    const Time fraction = decimals <= 9 ? (units * scale + kUnitsPerSecond / 2) / kUnitsPerSecond
                                        : (units * (scale / 1000) + kTimerHz / 2) / kTimerHz;
    // The last round is accepted without a match, so the loop ends with a text at ten decimals at
    // the latest.
    if (fractionUnits(fraction, decimals) != units && decimals < kMaxDecimals) continue;
    std::string digits = std::to_string(fraction);
    // Puts back the leading zeros that a number loses: 5 at three decimals becomes "005". The
    // width never goes below zero, because a fraction rounded up to a whole second, such as 10 at
    // one decimal, reads back as different units and has already moved on to more decimals.
    digits.insert(0, static_cast<std::size_t>(decimals) - digits.size(), '0');
    return text + "." + digits;
  }
  return text;
}

namespace {

// A whole number of at most three digits (enough for 0–255).
std::optional<int> parseSmallNumber(std::string_view text) {
  // Three digits cannot overflow but reach 999, so each caller checks its own upper limit. Leading
  // zeros are allowed: "007" is 7.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int n = 0;
  for (const char c : text) {
    if (!isDigit(c)) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Digits of a fixed width at text[pos...].
std::optional<int> fixedDigits(std::string_view text, std::size_t pos, std::size_t width) {
  // Callers get nothing, not a shorter number, when the text ends before the field does.
  if (pos + width > text.size()) return std::nullopt;
  int n = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (!isDigit(text[i])) return std::nullopt;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

constexpr std::string_view kClockUsage = "clock YYYY-MM-DD HH:MM:SS, with .h or .hh after it if wanted";

// Checks only the shape: month 13 or hour 99 passes here, and callers must ask isValidWallTime
// before they use the result.
std::optional<WallTime> parseWallTime(std::string_view date, std::string_view time) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  // The fraction of a second is optional: tenths or hundredths.
  if ((time.size() < 8 || time.size() == 9 || time.size() > 11) || time[2] != ':' || time[5] != ':') {
    return std::nullopt;
  }
  if (time.size() > 8 && time[8] != '.') return std::nullopt;
  const auto year = fixedDigits(date, 0, 4);
  const auto month = fixedDigits(date, 5, 2);
  const auto day = fixedDigits(date, 8, 2);
  const auto hour = fixedDigits(time, 0, 2);
  const auto minute = fixedDigits(time, 3, 2);
  const auto second = fixedDigits(time, 6, 2);
  // Starts as 0 and not as empty, so that a time without a fraction counts as read in full. A
  // single digit is tenths: ".5" gives 50 hundredths, ".05" gives 5.
  std::optional<int> hundredths = 0;
  if (time.size() == 10) {
    const auto tenths = fixedDigits(time, 9, 1);
    hundredths = tenths ? std::optional<int>(*tenths * 10) : std::nullopt;
  }
  if (time.size() == 11) hundredths = fixedDigits(time, 9, 2);
  if (!year || !month || !day || !hour || !minute || !second || !hundredths) return std::nullopt;
  return WallTime{*year, *month, *day, *hour, *minute, *second, *hundredths};
}

struct ButtonName {
  std::string_view name;
  Button button;
};
// Used for reading and for writing, so a name changed here changes in both directions. Names match
// exactly, with their capitals.
constexpr std::array<ButtonName, 4> kButtons{
    {{"A1", Button::a1}, {"A2", Button::a2}, {"B1", Button::b1}, {"B2", Button::b2}}};

struct PrinterStateName {
  std::string_view name;
  PrinterState state;
};
constexpr std::array<PrinterStateName, 4> kPrinterStates{{{"ready", PrinterState::ready},
                                                          {"offline", PrinterState::offline},
                                                          {"fault", PrinterState::fault},
                                                          {"paper-out", PrinterState::paperOut}}};

}  // namespace

std::optional<Button> buttonNamed(std::string_view name) {
  for (const auto& [n, b] : kButtons) {
    if (n == name) return b;
  }
  return std::nullopt;
}

namespace {

// One line of the grammar. A script's event line puts "at T" before the command; a
// console or pipe line is the command alone, and its usage texts say so.
class LineParser {
 public:
  LineParser(std::vector<Token> tokens, int line) : tokens_(std::move(tokens)), line_(line) {}

  // Never returns, which is why the methods below may use an optional's value directly after the
  // check that calls this.
  [[noreturn]] void fail(const std::string& message) const { throw ScriptError(line_, message); }

  // The line holds its command word and `count` arguments after the first `first`
  // tokens, no more and no fewer.
  void expectArguments(std::size_t first, std::size_t count, std::string_view usage) const {
    // `first` counts every token up to and including the command word. In "at 5 axis 0 72" it is 3
    // and `count` is 2, so five tokens are wanted; a sixth, at index 5, is the one quoted as
    // extra.
    const std::size_t want = first + count;
    if (tokens_.size() < want) fail("missing argument (usage: " + std::string(usage) + ")");
    if (tokens_.size() > want) {
      fail("extra argument '" + tokens_[want].text + "' (usage: " + std::string(usage) + ")");
    }
  }

  // No bounds check: a method must test size() or call expectArguments before it asks for a token.
  const std::string& text(std::size_t i) const { return tokens_[i].text; }
  bool quoted(std::size_t i) const { return tokens_[i].quoted; }
  std::size_t size() const { return tokens_.size(); }

  WallTime clockLine() const {
    expectArguments(1, 2, kClockUsage);
    const auto start = parseWallTime(text(1), text(2));
    if (!start) fail("bad clock line: expected " + std::string(kClockUsage));
    // Shape and calendar fail with different messages, so that a well-formed date that does not
    // exist is not reported as a typing error.
    if (!isValidWallTime(*start)) {
      fail("bad clock line: " + text(1) + " " + text(2) + " is not a real date and time");
    }
    return *start;
  }

  ScriptEvent atLine() {
    // The length is tested in two steps, so that a bad time is reported before a missing event.
    if (size() < 2) fail("missing time (usage: at T EVENT ...)");
    const auto time = parseTime(text(1));
    if (!time) fail("bad time '" + text(1) + "' (seconds since the start, such as 12 or 0.25)");
    if (size() < 3) fail("missing event after the time (usage: at T EVENT ...)");
    // Token 2 is the command word, after "at" and the time. The line number is kept in the event.
    return ScriptEvent{*time, line_, action(2)};
  }

  // recording PROGRAM VERSION [--printer none]: what made a recording, and the one
  // option of its run that changes what the machine does.
  RecordingHeader recordingLine() const {
    constexpr std::string_view kUsage = "recording PROGRAM VERSION, then --printer none if the run had no printer";
    // Four words would be an option without its value, so only three or five are accepted.
    if (size() != 3 && size() != 5) fail("bad recording line (usage: " + std::string(kUsage) + ")");
    RecordingHeader header{text(1), text(2), false, line_};
    if (size() == 5) {
      if (text(3) != "--printer" || text(4) != "none") {
        fail("unknown option '" + text(3) + " " + text(4) + "' in a recording line (usage: " + std::string(kUsage) +
             ")");
      }
      header.noPrinter = true;
    }
    return header;
  }

  // digest SHA256 printer N lines H sound N parts H screen H status N, as digestText
  // writes it.
  RunDigest digestLine() const {
    // Throws through fail, so nothing after a failed check in this method runs, although the
    // lambda's type does not show it.
    const auto bad = [this](const std::string& why) {
      fail("bad digest line: " + why + " (usage: digest SHA256 printer N lines H sound N parts H screen H status N)");
    };
    // Comes first because the fixed positions up to 13 are read below without a further check.
    if (size() != 14) bad("14 words expected, not " + std::to_string(size()));
    const std::array<std::pair<std::size_t, std::string_view>, 6> words{
        {{2, "printer"}, {4, "lines"}, {6, "sound"}, {8, "parts"}, {10, "screen"}, {12, "status"}}};
    for (const auto& [at, word] : words) {
      if (text(at) != word) bad("'" + std::string(word) + "' expected, not '" + text(at) + "'");
    }
    const auto hex = [this, &bad](std::size_t at, std::size_t length) {
      const std::string& t = text(at);
      // Only lower-case digits pass, so a digest has a single spelling.
      const bool ok = t.size() == length && t.find_first_not_of("0123456789abcdef") == std::string::npos;
      if (!ok) bad("'" + t + "' is not " + std::to_string(length) + " lower-case hexadecimal digits");
      return t;
    };
    const auto count = [this, &bad](std::size_t at) {
      const std::string& t = text(at);
      // At most 18 digits keeps the number below 10^18, so stoull cannot go out of range.
      if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos) {
        bad("'" + t + "' is not a count");
      }
      return static_cast<std::uint64_t>(std::stoull(t));
    };
    RunDigest d;
    d.sha256 = hex(1, 64);
    d.printerLines = count(3);
    d.printer = hex(5, 8);
    d.soundParts = count(7);
    d.sound = hex(9, 8);
    d.screen = hex(11, 8);
    const std::uint64_t status = count(13);
    // Checked while still 64 bits wide, before the cast to int could change a large number.
    if (status > 255) bad("a status is 0 to 255, not " + text(13));
    d.status = static_cast<int>(status);
    return d;
  }

  // The line as a command of its own, without "at T".
  EventAction commandLine() { return action(0); }

 private:
  // The command's name is token `at`; its arguments follow it.
  EventAction action(std::size_t at) {
    // Both fields must be set before an argument reader runs, since the readers find their tokens
    // and word their usage texts by them. A console line has its name at token 0, so arguments
    // begin at 1; after "at T" the name is token 2 and they begin at 3.
    first_ = at + 1;
    prefix_ = at == 0 ? "" : "at T ";
    const std::string& name = text(at);
    if (name == "axis") return axis();
    if (name == "button") return button();
    if (name == "key") return key();
    if (name == "type") return type();
    if (name == "break") {
      expectArguments(first_, 0, usage("break"));
      return event::CtrlBreak{};
    }
    if (name == "printer") return printer();
    if (name == "snapshot") return event::Snapshot{fileName(usage("snapshot FILE.png"))};
    if (name == "screen") return event::ScreenText{fileName(usage("screen FILE.txt"))};
    if (name == "end") return end();
    // The clock's own lines, which a recording writes and a script plays back.
    if (name == "stall" || name == "clock") {
      // An empty prefix means that the line came without "at T", so it is not a script's event.
      if (prefix_.empty()) fail(name + " is a recording's line, for scripts only (at T " + name + " ...)");
      // The two readers return different types; wrapping each gives the conditional one common
      // type.
      return name == "stall" ? EventAction{stall()} : EventAction{setClock()};
    }
    fail("unknown event '" + name + "' (expected axis, button, key, type, break, printer, snapshot, screen or end)");
  }

  event::SetAxis axis() const {
    expectArguments(first_, 2, usage("axis N VALUE"));
    const auto n = parseSmallNumber(text(first_));
    if (!n || *n > 3) fail("axis number must be 0 to 3, not '" + text(first_) + "'");
    // Tested before the number, and kept as an empty optional: "axis 0 none" is nothing connected,
    // which differs from a value of 0.
    if (text(first_ + 1) == "none") return {*n, std::nullopt};
    const auto value = parseSmallNumber(text(first_ + 1));
    if (!value || *value > 255) fail("axis value must be 0 to 255 or none, not '" + text(first_ + 1) + "'");
    return {*n, *value};
  }

  // Returns the variant, because a tap is an event type of its own while down and up share one.
  EventAction button() const {
    expectArguments(first_, 2, usage("button A1|A2|B1|B2 down|up|tap"));
    const auto which = buttonNamed(text(first_));
    if (!which) fail("unknown button '" + text(first_) + "' (expected A1, A2, B1 or B2)");
    const std::string& how = text(first_ + 1);
    if (how == "tap") return event::TapButton{*which};
    if (how != "down" && how != "up") fail("a button is down, up or tap, not '" + how + "'");
    return event::SetButton{*which, how == "down"};
  }

  event::TypeKeys key() const {
    expectArguments(first_, 1, usage("key K"));
    if (quoted(first_)) {
      // A key without a character code is 0 and its scan code: "\x00\x85" is F11.
      const std::string& key = text(first_);
      // A zero byte alone is refused, since it only introduces a scan code and needs a second
      // byte.
      const bool oneCharacter = key.size() == 1 && key[0] != '\0';
      const bool scanCode = key.size() == 2 && key[0] == '\0';
      if (!oneCharacter && !scanCode) {
        fail("a quoted key must be one character, or \\x00 and a scan code (such as \"\\x00\\x85\")");
      }
      return {{key}};
    }
    const auto keyText = keyTextForName(text(first_));
    if (!keyText) {
      fail("unknown key '" + text(first_) +
           "' (a printable character, or F1-F10, Enter, Esc, Tab, Backspace, Space, Up, Down, Left, Right, "
           "Home, End, PgUp, PgDn, Ins, Del)");
    }
    return {{*keyText}};
  }

  event::TypeKeys type() const {
    expectArguments(first_, 1, usage("type \"TEXT\""));
    // Without the quotes a text with blanks would fall apart into several arguments.
    if (!quoted(first_)) fail("type needs its text in quotes, such as type \"" + text(first_) + "\"");
    event::TypeKeys t;
    // Each character becomes a key of its own: "ab\r" gives three keys, and an empty text gives
    // none. Keys of two bytes cannot be told apart inside a text, hence the refusal of a zero
    // byte.
    for (const char c : text(first_)) {
      if (c == '\0') fail("\\x00 begins a key without a character code: give it with key, such as key \"\\x00\\x85\"");
      t.keys.emplace_back(1, c);
    }
    return t;
  }

  // end [STATUS]: the status is that of a run ended from outside (a signal's 143, the
  // time limit's 124), as a recording gives it back.
  event::End end() const {
    // A bare "end" has status 0.
    if (size() == first_) return {};
    const std::string& word = text(first_);
    // Anything but a number is not a status but a word too many.
    if (word.find_first_not_of("0123456789") != std::string::npos) expectArguments(first_, 0, usage("end [STATUS]"));
    expectArguments(first_, 1, usage("end [STATUS]"));
    const auto status = parseSmallNumber(word);
    if (!status || *status > 255) fail("an end's status is 0 to 255, not '" + word + "'");
    return {*status};
  }

  event::Stall stall() const {
    expectArguments(first_, 1, usage("stall SECONDS"));
    // parseTime reads no sign, so a stall can never move time backwards.
    const auto by = parseTime(text(first_));
    if (!by) fail("bad stall '" + text(first_) + "' (seconds the program's time moved on, such as 0.4)");
    return {*by};
  }

  event::SetClock setClock() const {
    expectArguments(first_, 2, usage("clock YYYY-MM-DD HH:MM:SS.hh"));
    // Accepts the same forms as a script's clock line; only the position of the date and time
    // differs.
    const auto to = parseWallTime(text(first_), text(first_ + 1));
    if (!to) fail("bad clock step: expected at T " + std::string(kClockUsage));
    if (!isValidWallTime(*to)) {
      fail("bad clock step: " + text(first_) + " " + text(first_ + 1) + " is not a real date and time");
    }
    return {*to};
  }

  event::SetPrinter printer() const {
    expectArguments(first_, 1, usage("printer ready|offline|fault|paper-out"));
    for (const auto& [n, state] : kPrinterStates) {
      if (text(first_) == n) return {state};
    }
    fail("unknown printer state '" + text(first_) + "' (expected ready, offline, fault or paper-out)");
  }

  std::string fileName(std::string_view usage) const {
    // Asked before expectArguments, so that the message names the file as what is missing and not
    // just an argument.
    if (size() <= first_) fail("missing file name (usage: " + std::string(usage) + ")");
    expectArguments(first_, 1, usage);
    if (text(first_).empty()) fail("missing file name (usage: " + std::string(usage) + ")");
    // Quoted names can hold any byte through \xNN, but C file functions end a name at its first
    // zero byte and would see a shorter one.
    if (text(first_).find('\0') != std::string::npos) fail("a file name cannot hold \\x00");
    return text(first_);
  }

  std::string usage(std::string_view command) const { return prefix_ + std::string(command); }

  std::vector<Token> tokens_;
  int line_;
  // Where the command's arguments begin, and what its usage texts put before it.
  std::size_t first_ = 3;
  std::string prefix_ = "at T ";
};

}  // namespace

// The base class gets the printable report with its line, while message_ keeps the raw bytes;
// shownMessage makes those printable when asked.
ScriptError::ScriptError(int line, const std::string& message)
    : std::runtime_error(reportOf(line, message)), line_(line), message_(message) {}

std::string ScriptError::shownMessage() const { return printable(message_); }

// Events stay in the order of their lines and are not sorted by time. The first wrong line ends
// the reading with an exception.
Script parseScript(std::string_view text) {
  Script script;
  // 0 means no clock line yet, since line numbers begin at 1.
  int clockLine = 0;
  int lineNumber = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Steps over the newline. After a last line without one this is past the end, which also ends
    // the loop.
    pos = end + 1;
    ++lineNumber;
    // In a file with CRLF line ends the carriage return would otherwise become part of the last
    // word, and "ready" would not be recognised.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    LineParser parser(Tokenizer(line, lineNumber).tokens(), lineNumber);
    // Blank and comment lines yield no tokens, but they have been counted, so the numbers in
    // messages match the file.
    if (parser.size() == 0) continue;
    const std::string& command = parser.text(0);
    // A quoted word is never a command at the start of a script line, so it falls through to the
    // unknown command message.
    if (command == "clock" && !parser.quoted(0)) {
      const WallTime start = parser.clockLine();
      // The line is parsed before this test, so a malformed second clock line is reported as
      // malformed, not as a second one.
      if (clockLine != 0) parser.fail("a second clock line (the first is line " + std::to_string(clockLine) + ")");
      script.start = start;
      clockLine = lineNumber;
    } else if (command == "at" && !parser.quoted(0)) {
      script.events.push_back(parser.atLine());
    } else if (command == "recording" && !parser.quoted(0)) {
      if (script.recording) {
        parser.fail("a second recording line (the first is line " + std::to_string(script.recording->line) + ")");
      }
      script.recording = parser.recordingLine();
    } else if (command == "digest" && !parser.quoted(0)) {
      if (script.digest)
        parser.fail("a second digest line (the first is line " + std::to_string(script.digestLine) + ")");
      script.digest = parser.digestLine();
      script.digestLine = lineNumber;
    } else {
      parser.fail("unknown command '" + command + "' (expected clock or at)");
    }
  }
  return script;
}

std::optional<EventAction> parseCommand(std::string_view line, int lineNumber) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  LineParser parser(Tokenizer(line, lineNumber).tokens(), lineNumber);
  // Nothing means a blank line or a comment; a wrong command throws instead, so callers can tell
  // the two apart.
  if (parser.size() == 0) return std::nullopt;
  return parser.commandLine();
}

std::string_view buttonName(Button button) {
  for (const auto& [name, which] : kButtons) {
    if (which == button) return name;
  }
  // Reached only by a value outside the table; buttonNamed does not read this text back.
  return "?";
}

std::string_view printerStateName(PrinterState state) {
  for (const auto& [name, which] : kPrinterStates) {
    if (which == state) return name;
  }
  return "?";
}

std::optional<PrinterState> printerStateNamed(std::string_view name) {
  for (const auto& [n, state] : kPrinterStates) {
    if (name == n) return state;
  }
  return std::nullopt;
}

namespace {

// A text in quotes, as the tokenizer reads it back: a quote and a backslash escaped,
// Enter as \r and any other byte that is not printable as \xNN.
std::string quotedText(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    // Comes before the printable test, because a quote and a backslash are printable too and would
    // otherwise end the text or begin an escape when read back.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\r') {
      out += "\\r";
    } else if (isPrintable(c)) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      out += hex;
    }
  }
  return out + "\"";
}

// A word as it is, or in quotes where the tokenizer would read it otherwise.
std::string wordText(std::string_view word) {
  // An empty word needs quotes or it would vanish from the line. A backslash may stay bare, since
  // the tokenizer treats it as an escape only inside quotes.
  const bool bare = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return isPrintable(c) && c != ' ' && c != '#' && c != '"';
  });
  return bare ? std::string(word) : quotedText(word);
}

// A key by its name, itself, or in quotes.
std::string keyWord(const std::string& key) {
  if (const auto name = keyNameForText(key)) return std::string(*name);
  // A blank would be skipped and "#" would begin a comment, so these go in quotes when
  // keyNameForText has no name for them.
  if (key.size() == 1 && isPrintable(key[0]) && key[0] != ' ' && key[0] != '#' && key[0] != '"' && key[0] != '\\') {
    return key;
  }
  return quotedText(key);
}

// Keys that a type line can hold: printable characters and Enter.
bool typable(const std::string& key) { return key.size() == 1 && (isPrintable(key[0]) || key[0] == '\r'); }

}  // namespace

std::string wallTimeText(const WallTime& t) {
  char text[32];
  // Always writes two digits of hundredths, so the time part has the 11 characters that
  // parseWallTime accepts as its longest form.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.hundredths);
  return text;
}

// Gives the commands without "at T". The result is one line, except for keys that no single type
// line can hold.
std::vector<std::string> commandLines(const EventAction& action) {
  return std::visit(
      [](const auto& a) -> std::vector<std::string> {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, event::SetAxis>) {
          return {"axis " + std::to_string(a.axis) + " " + (a.value ? std::to_string(*a.value) : "none")};
        } else if constexpr (std::is_same_v<A, event::SetButton>) {
          return {"button " + std::string(buttonName(a.button)) + (a.down ? " down" : " up")};
        } else if constexpr (std::is_same_v<A, event::TapButton>) {
          return {"button " + std::string(buttonName(a.button)) + " tap"};
        } else if constexpr (std::is_same_v<A, event::TypeKeys>) {
          // One key takes the key form, which can also express a key of two bytes.
          if (a.keys.size() == 1) return {"key " + keyWord(a.keys[0])};
          // No keys at all pass this test too and give a type line with an empty text.
          if (std::all_of(a.keys.begin(), a.keys.end(), typable)) {
            std::string text;
            for (const std::string& key : a.keys) text += key;
            return {"type " + quotedText(text)};
          }
          std::vector<std::string> lines;
          // A single key that a type line cannot hold puts the whole sequence into key lines, in
          // order: "a" followed by F11 gives two lines.
          for (const std::string& key : a.keys) lines.push_back("key " + keyWord(key));
          return lines;
        } else if constexpr (std::is_same_v<A, event::CtrlBreak>) {
          return {"break"};
        } else if constexpr (std::is_same_v<A, event::SetPrinter>) {
          return {"printer " + std::string(printerStateName(a.state))};
        } else if constexpr (std::is_same_v<A, event::Snapshot>) {
          return {"snapshot " + wordText(a.path)};
        } else if constexpr (std::is_same_v<A, event::ScreenText>) {
          return {"screen " + wordText(a.path)};
        } else if constexpr (std::is_same_v<A, event::End>) {
          return {a.status == 0 ? std::string("end") : "end " + std::to_string(a.status)};
        } else if constexpr (std::is_same_v<A, event::Stall>) {
          return {"stall " + timeText(a.by)};
        } else {
          // A new kind of event stops the build here until it has a text of its own.
          static_assert(std::is_same_v<A, event::SetClock>);
          return {"clock " + wallTimeText(a.to)};
        }
      },
      action);
}

Script loadScript(const std::string& path) {
  auto cannotRead = [&path](int error) { return ScriptError(0, path + ": cannot read: " + std::strerror(error)); };
  // Binary mode hands over the bytes as they are; parseScript removes carriage returns itself.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw cannotRead(errno);
  std::string text;
  std::array<char, 4096> chunk{};
  std::size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) text.append(chunk.data(), got);
  // errno is kept before fclose, which may overwrite it. The file is closed before the throw, so a
  // failed read leaks no handle.
  const int readError = std::ferror(file) != 0 ? errno : 0;
  std::fclose(file);
  if (readError != 0) throw cannotRead(readError);
  return parseScript(text);
}

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) text.remove_suffix(1);
  return text;
}

// "name" and the rest of the line after it, or nothing when the line is not that word.
std::optional<std::string_view> afterWord(std::string_view line, std::string_view name) {
  // substr shortens itself to a line smaller than the name, so such a line simply does not match.
  if (line.substr(0, name.size()) != name) return std::nullopt;
  const std::string_view rest = line.substr(name.size());
  // The word must end here: "showing" is not show, while "show#note" is show with a comment.
  if (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front())) == 0 && rest.front() != '#') {
    return std::nullopt;
  }
  return trimmed(rest);
}

}  // namespace

std::optional<ConsoleCommand> parseConsoleCommand(std::string_view line, int lineNumber) {
  const std::string_view bare = trimmed(line);
  // The queries are tried before the grammar, which does not know these words and would report
  // them as unknown events.
  for (const auto& [name, query] : {std::pair{"help", ConsoleQuery::help}, std::pair{"show", ConsoleQuery::show}}) {
    if (const auto rest = afterWord(bare, name)) {
      if (!rest->empty() && rest->front() != '#') {
        // Quotes only the first extra word: "show all now" complains about "all". Without a
        // separator the search gives npos and the whole rest is taken.
        const std::string extra(rest->substr(0, rest->find_first_of(" \t#")));
        throw ScriptError(lineNumber, "extra argument '" + extra + "' (usage: " + name + ")");
      }
      // The default action is a SetAxis for axis 0 with nothing connected, so whoever takes the
      // command must look at the query first.
      return ConsoleCommand{EventAction{}, query};
    }
  }
  std::optional<ConsoleCommand> command;
  // Gets the line untrimmed, because the tokenizer skips blanks itself. A blank line leaves the
  // command empty, and a wrong one throws through to the caller.
  if (const std::optional<EventAction> action = parseCommand(line, lineNumber)) {
    command.emplace();
    command->action = *action;
  }
  return command;
}

}  // namespace homeport
