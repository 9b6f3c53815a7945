#include "reading.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "errors.h"

namespace homeport {

namespace {

Reading fromRounded(float rounded);

// Halfway between the largest float and 2^128. From there on a double rounds to
// infinity (the tie goes to the even neighbour, which is infinity), and a cast that
// does so is undefined, so such a value is caught before it is cast.
constexpr double kFirstTooLarge = 0x1.ffffffp127;

// Every significant digit of a float's exact value fits in 116: a float is m·2^-k with
// m < 2^24 and k ≤ 149, so m·5^k has at most 112 digits.
constexpr int kExactDigits = 116;

constexpr int kSignificantDigits = 7;

}  // namespace

Reading::Reading(int value) : value_(static_cast<float>(value)) {}

Reading::Reading(double value) {
  if (!(std::fabs(value) < kFirstTooLarge)) raise(err::kOverflow);
  value_ = checked(static_cast<float>(value));
}

float Reading::checked(float rounded) {
  if (std::isinf(rounded)) raise(err::kOverflow);
  // No gradual underflow on this machine, and no signed zero either.
  if (std::fabs(rounded) < FLT_MIN) return 0.0F;
  return rounded;
}

int Reading::toInteger() const {
  // Whole values in range, the colours and states the programs pass, are themselves.
  if (value_ > -32769.0F && value_ < 32768.0F) {
    const auto truncated = static_cast<int>(value_);
    if (static_cast<float>(truncated) == value_) return truncated;
  }
  const float whole = std::round(value_);
  if (whole < -32768.0F || whole > 32767.0F) raise(err::kOverflow);
  return static_cast<int>(whole);
}

// Each operation is done in float itself: rounding through double first could round
// twice, and the machine rounds once.
Reading operator+(Reading a, Reading b) { return fromRounded(a.value_ + b.value_); }
Reading operator-(Reading a, Reading b) { return fromRounded(a.value_ - b.value_); }
Reading operator*(Reading a, Reading b) { return fromRounded(a.value_ * b.value_); }

// There is no code of its own for a division by zero; it is the nearest thing, a
// quotient too large to hold.
Reading operator/(Reading a, Reading b) {
  if (b.value_ == 0.0F) raise(err::kOverflow);
  return fromRounded(a.value_ / b.value_);
}

Reading Reading::operator-() const { return fromRounded(-value_); }

namespace {

Reading fromRounded(float rounded) {
  // The one way in from a float result: through the double constructor, which is
  // exact for every float and applies the same overflow and underflow rules.
  return Reading(static_cast<double>(rounded));
}

// The magnitude as D × 10^e, D of at most seven digits and without trailing zeros,
// rounded half up on the exact binary value.
struct Decimal {
  std::string digits;  // D
  int exponent = 0;    // e
};

Decimal roundedDecimal(float magnitude) {
  char exact[kExactDigits + 16];
  std::snprintf(exact, sizeof exact, "%.*e", kExactDigits - 1, static_cast<double>(magnitude));
  // exact is "d.ddd…e±xx": every digit is the float's own, so cutting after the
  // eighth digit and looking at it rounds half up without a second rounding.
  std::string digits(1, exact[0]);
  digits.append(exact + 2, kSignificantDigits);  // seven digits to keep, one to round on
  int exponent = std::atoi(std::strchr(exact, 'e') + 1);

  const bool up = digits.back() >= '5';
  digits.pop_back();
  if (up) {
    int i = kSignificantDigits - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits.insert(digits.begin(), '1');  // 9999999.5 becomes 10000000
      digits.pop_back();
      ++exponent;
    }
  }
  const auto last = digits.find_last_not_of('0');
  digits.erase(last + 1);
  // exponent so far belongs to the first digit; e belongs to the last one
  return {digits, exponent - static_cast<int>(digits.size()) + 1};
}

// The digits of a magnitude that is not a small whole number, after the sign `text`.
std::string writtenOut(std::string text, float magnitude);

}  // namespace

std::string numberText(Reading r) {
  const float value = r.value();
  if (value == 0.0F) return " 0";
  std::string text(1, value < 0.0F ? '-' : ' ');
  // Whole numbers of up to seven digits, what sensors and counters give, are their
  // own digits: no rounding to find.
  const float magnitude = std::fabs(value);
  if (magnitude < 1e7F && magnitude == std::floor(magnitude)) {
    char digits[8];
    char* at = digits + sizeof digits;
    for (auto whole = static_cast<long>(magnitude); whole > 0; whole /= 10) *--at = static_cast<char>('0' + whole % 10);
    return text.append(at, static_cast<std::size_t>(digits + sizeof digits - at));
  }

  // Programs print the same few readings over and over: remember their texts.
  thread_local std::unordered_map<float, std::string> remembered;
  if (const auto found = remembered.find(value); found != remembered.end()) return found->second;
  if (remembered.size() > 4096) remembered.clear();
  return remembered[value] = writtenOut(text, magnitude);
}

namespace {

std::string writtenOut(std::string text, float magnitude) {
  const auto [digits, e] = roundedDecimal(magnitude);
  const int k = static_cast<int>(digits.size());

  if (e >= -7 && e + k <= 7) {
    if (e >= 0) return text + digits + std::string(e, '0');
    const int before = k + e;  // digits before the point; none below 1
    if (before > 0) return text + digits.substr(0, before) + "." + digits.substr(before);
    return text + "." + std::string(-before, '0') + digits;
  }

  const int x = e + k - 1;  // the value is d.ddd × 10^x
  text += digits[0];
  if (k > 1) text += "." + digits.substr(1);
  text += x < 0 ? "E-" : "E+";
  // A float's exponent lies within ±38, so two digits always suffice.
  const std::string exponent = std::to_string(std::abs(x));
  return text + (exponent.size() < 2 ? "0" : "") + exponent;
}

}  // namespace

}  // namespace homeport
