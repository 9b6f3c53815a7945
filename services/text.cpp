/*
 * Cuts texts from either end and reads the number a text starts with. textValue takes plain digits
 * by a short path; other texts go through a NumberReader, which hides blanks and case, to
 * radixValue after an & or else to strtod. What follows the number is ignored.
 */
#include "text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "errors.h"

namespace homeport {

std::string leftText(std::string_view text, int n) {
  if (n < 0) raise(err::kIllegalFunctionCall);
  return std::string(text.substr(0, static_cast<std::size_t>(n)));
}

std::string rightText(std::string_view text, int n) {
  if (n < 0) raise(err::kIllegalFunctionCall);
  // Clipped so that the subtraction below can't wrap: "abc" with 9 gives count 3 and start 0.
  const auto count = std::min(text.size(), static_cast<std::size_t>(n));
  return std::string(text.substr(text.size() - count));
}

namespace {

// Walks a text, passing over the characters that a number may have anywhere in it.
class NumberReader {
 public:
  explicit NumberReader(std::string_view text) : text_(text) {}
  // Blanks are skipped here and not in take, so a take must follow a peek; the '\0' given at the
  // end stops the digit loops.
  char peek() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n')) ++pos_;
    return pos_ < text_.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(text_[pos_]))) : '\0';
  }
  void take() { ++pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

double radixValue(NumberReader& in, int radix) {
  long value = 0;
  for (;;) {
    const char c = in.peek();
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (radix == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0 || digit >= radix) break;
    in.take();
    value = value * radix + digit;
    // Checked at each digit, so a long run of digits raises before value itself can overflow.
    if (value > 0xFFFF) raise(err::kOverflow);
  }
  // The digits fill a 16-bit integer: &HFFFF is -1.
  return static_cast<double>(value >= 0x8000 ? value - 0x10000 : value);
}

}  // namespace

double textValue(std::string_view text) {
  // Digits alone, as the programs take them from a clock text, are their own value.
  if (!text.empty() && text.size() <= 15 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Fifteen digits stay below 2^53, so the double is exact.
    std::int64_t value = 0;
    for (const char c : text) value = value * 10 + (c - '0');
    return static_cast<double>(value);
  }
  NumberReader in(text);
  if (in.peek() == '&') {
    in.take();
    const char kind = in.peek();
    if (kind == 'H') {
      in.take();
      return radixValue(in, 16);
    }
    // With no O the digit stays unread: &17 is 1 * 8 + 7 = 15.
    if (kind == 'O') in.take();
    return radixValue(in, 8);
  }
  // Gather the number without its blanks and let the C library round it once.
  std::string number;
  if (in.peek() == '+' || in.peek() == '-') {
    number += in.peek();
    in.take();
  }
  bool digits = false;
  while (std::isdigit(static_cast<unsigned char>(in.peek()))) {
    number += in.peek();
    in.take();
    digits = true;
  }
  if (in.peek() == '.') {
    number += '.';
    in.take();
    while (std::isdigit(static_cast<unsigned char>(in.peek()))) {
      number += in.peek();
      in.take();
      digits = true;
    }
  }
  if (!digits) return 0.0;
  if (in.peek() == 'E' || in.peek() == 'D') {
    in.take();
    // D is written as E, the exponent letter strtod knows: 1d-2 is read as 1E-2.
    std::string exponent = "E";
    if (in.peek() == '+' || in.peek() == '-') {
      exponent += in.peek();
      in.take();
    }
    bool expDigits = false;
    while (std::isdigit(static_cast<unsigned char>(in.peek()))) {
      exponent += in.peek();
      in.take();
      expDigits = true;
    }
    if (expDigits) number += exponent;
  }
  // strtod leaves errno alone on success, so an old ERANGE must be cleared first.
  errno = 0;
  const double value = std::strtod(number.c_str(), nullptr);
  // Underflow may set ERANGE too, but its result is finite and is returned.
  if (errno == ERANGE && std::isinf(value)) raise(err::kOverflow);
  return value;
}

}  // namespace homeport
