// Reading: the programs' one numeric type, a single-precision number with the
// machine's rules for overflow and underflow, and its number text.
#pragma once

#include <compare>
#include <string>

namespace homeport {

class Reading {
 public:
  constexpr Reading() = default;
  // Whole numbers up to 2^24 are exact; larger ones round to nearest, ties to even.
  Reading(int value);  // NOLINT(google-explicit-constructor): a program writes `x = 72`
  // Rounds once to single precision; a value too large to hold is "Overflow",
  // one too small to hold becomes 0.
  Reading(double value);  // NOLINT(google-explicit-constructor)

  float value() const { return value_; }

  // Rounded to the nearest integer, halves away from zero; outside −32768..32767
  // it is "Overflow". This is how a Reading becomes an integer argument.
  int toInteger() const;

  friend Reading operator+(Reading a, Reading b);
  friend Reading operator-(Reading a, Reading b);
  friend Reading operator*(Reading a, Reading b);
  friend Reading operator/(Reading a, Reading b);
  Reading operator-() const;
  Reading& operator+=(Reading b) { return *this = *this + b; }
  Reading& operator-=(Reading b) { return *this = *this - b; }

  friend bool operator==(Reading a, Reading b) { return a.value_ == b.value_; }
  friend std::partial_ordering operator<=>(Reading a, Reading b) { return a.value_ <=> b.value_; }

 private:
  // Applies the overflow and underflow rules to a result already rounded to single
  // precision: infinite is "Overflow", below the smallest normal magnitude is 0.
  static float checked(float rounded);
  float value_ = 0.0F;
};

// The number text of a Reading: the sign position (a blank or "-"), then at most
// seven significant digits in plain or exponent form. No trailing blank: the print
// operations add that.
std::string numberText(Reading r);

}  // namespace homeport
