#include <gtest/gtest.h>

#include "error_of.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include "errors.h"
#include "reading.h"

namespace homeport {
namespace {

using testing::errorOf;

struct TextCase {
  double value;
  const char* text;
  int cells;  // what printNumber takes: the text and its trailing blank
};

TEST(NumberText, ThePrintedForms) {
  const TextCase cases[] = {
      {72, " 72", 4},
      {-3, "-3", 3},
      {0, " 0", 3},
      {59.44, " 59.44", 7},  // the float is 59.43999…: rounding, not truncation
      {100.44, " 100.44", 8},
      {0.001, " .001", 6},
      {-0.5, "-.5", 4},
      {0.0000001, " .0000001", 10},  // the last plain one below 1
      {0.00000012, " 1.2E-07", 9},
      {9999999, " 9999999", 9},
      {10000000, " 1E+07", 7},
      {12345678, " 1.234568E+07", 14},
      {1234567.8, " 1234568", 9},
      {99.999999, " 100", 5},
      {1000000, " 1000000", 9},
      {-1234.5, "-1234.5", 8},
      {0.1234567, " .1234567", 10},
  };
  for (const TextCase& c : cases) {
    const std::string text = numberText(Reading(c.value));
    EXPECT_EQ(text, c.text) << c.value;
    EXPECT_EQ(static_cast<int>(text.size()) + 1, c.cells) << c.value;
  }
}

TEST(NumberText, RoundsHalfUpOnTheExactBinaryValue) {
  const TextCase cases[] = {
      {1234566.5, " 1234567", 9},  // exact tie: half up, where ties to even would give 1234566
      {16777.125, " 16777.13", 10},
      {0.009999999776482582, " .01", 5},  // the carry moves the point
      {1e15, " 1E+15", 7},                // the float is 999999986991104: the carry adds a digit
      {-0.0, " 0", 3},
  };
  for (const TextCase& c : cases) EXPECT_EQ(numberText(Reading(c.value)), c.text) << c.value;
}

TEST(NumberText, ExponentsAtTheEndsOfTheRange) {
  EXPECT_EQ(numberText(Reading(1e-15)), " 1E-15");
  EXPECT_EQ(numberText(Reading(1e38)), " 1E+38");
  EXPECT_EQ(numberText(Reading(static_cast<double>(FLT_MAX))), " 3.402823E+38");
  EXPECT_EQ(numberText(Reading(-static_cast<double>(FLT_MIN))), "-1.175494E-38");
  EXPECT_EQ(numberText(Reading(1.2e-38)), " 1.2E-38");  // 1.1999999781…E-38: rounds up
}

TEST(ReadingArithmetic, RoundsToNearestWithTiesToEven) {
  // 2^24 + 1 lies halfway between two floats; the even one is 2^24.
  EXPECT_EQ(Reading(16777217).value(), 16777216.0F);
  EXPECT_EQ(Reading(16777219).value(), 16777220.0F);
  EXPECT_EQ(Reading(16777217.0).value(), 16777216.0F);
  // just above the halfway point: the conversion sees the whole double
  EXPECT_EQ(Reading(16777217.000001).value(), 16777218.0F);
  EXPECT_EQ((Reading(16777216) + Reading(1)).value(), 16777216.0F);
  EXPECT_EQ((Reading(16777216) + Reading(3)).value(), 16777220.0F);
  EXPECT_EQ((Reading(1) / Reading(3)).value(), 1.0F / 3.0F);
  EXPECT_EQ((Reading(59.44) - Reading(25)).value(), 59.44F - 25.0F);
}

TEST(ReadingArithmetic, TooLargeIsOverflow) {
  const Reading big = 3e38;
  const std::function<void()> calls[] = {
      [&] { (void)(big + big); },
      [&] { (void)(-big - big); },
      [&] { (void)(big * Reading(10)); },
      [&] { (void)(Reading(1) / Reading(1e-38) / Reading(1e-38)); },
      [] { (void)(Reading(1) / Reading(0)); },  // no code of its own
      [] { (void)Reading(1e39); },
      [] { (void)Reading(-1e39); },
      [] { (void)Reading(0x1.ffffffp127); },  // halfway to 2^128 rounds to infinity
      [] { (void)Reading(std::numeric_limits<double>::infinity()); },
      [] { (void)Reading(std::numeric_limits<double>::quiet_NaN()); },
  };
  for (std::size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(errorOf(calls[i]), err::kOverflow) << "case " << i;

  // just short of halfway still rounds to the largest float
  EXPECT_EQ(Reading(0x1.fffffefffffffp127).value(), FLT_MAX);
}

TEST(ReadingArithmetic, TooSmallBecomesZero) {
  EXPECT_EQ((Reading(1e-30) * Reading(1e-30)).value(), 0.0F);
  EXPECT_EQ(numberText(Reading(-1e-30) * Reading(1e-30)), " 0");
  EXPECT_EQ(Reading(1e-40).value(), 0.0F);  // a subnormal float is not kept
  const Reading smallest = static_cast<double>(FLT_MIN);
  EXPECT_EQ(smallest.value(), FLT_MIN);
  EXPECT_EQ((smallest / Reading(2)).value(), 0.0F);
  EXPECT_EQ((smallest - Reading(static_cast<double>(FLT_MIN) * 1.5)).value(), 0.0F);
}

TEST(ReadingToInteger, RoundsHalvesAwayFromZeroWithinSixteenBits) {
  const std::pair<double, int> cases[] = {
      {2.5, 3}, {-2.5, -3}, {0.49, 0}, {-0.5, -1}, {3.0, 3}, {32767.4, 32767}, {-32768.4, -32768},
  };
  for (const auto& [value, integer] : cases) EXPECT_EQ(Reading(value).toInteger(), integer) << value;
  for (double value : {32767.5, -32768.5, 1e10, -1e10}) {
    EXPECT_EQ(errorOf([value] { (void)Reading(value).toInteger(); }), err::kOverflow) << value;
  }
}

}  // namespace
}  // namespace homeport
