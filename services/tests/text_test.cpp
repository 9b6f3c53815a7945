/*
 * Checks the cutting of texts from either end and the reading of a number at the start of a text,
 * including blanks between digits, & prefixes, unfinished exponents and values too large.
 */
#include "text.h"

#include <gtest/gtest.h>

#include "errors.h"

namespace homeport {
namespace {

TEST(TextPieces, LeftAndRight) {
  EXPECT_EQ(rightText("12:05:09", 2), "09");
  EXPECT_EQ(leftText("05:09", 2), "05");
  EXPECT_EQ(leftText("abc", 9), "abc");
  EXPECT_EQ(rightText("abc", 9), "abc");
  EXPECT_EQ(leftText("abc", 0), "");
  EXPECT_EQ(rightText("abc", 0), "");
  EXPECT_THROW(leftText("abc", -1), ServiceError);
  EXPECT_THROW(rightText("abc", -1), ServiceError);
}

TEST(TextValue, ReadsTheNumberAtTheStart) {
  struct Case {
    const char* text;
    double value;
  };
  // Blanks are passed over even between digits, so " 1 2 " is 12; an exponent with no digits is
  // dropped, so "2.5e" is 2.5.
  const Case cases[] = {
      {"09", 9},      {"07", 7},      {"12X", 12},      {"", 0},        {"X12", 0},    {" \t\n 1 2 ", 12},
      {"-3.5", -3.5}, {"+.25", 0.25}, {"1E3", 1000},    {"1d-2", 0.01}, {"2.5e", 2.5}, {"1 E 2", 100},
      {"&H1F", 31},   {"&hff", 255},  {"&HFFFF", -1},   {"&O17", 15},   {"&17", 15},   {"&H", 0},
      {"1.2.3", 1.2}, {"--1", 0},     {"59.44", 59.44}, {"12:05", 12},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(textValue(c.text), c.value) << '"' << c.text << '"';
  // The result is double precision, not a Reading.
  EXPECT_EQ(textValue("0.1"), 0.1);
  EXPECT_EQ(textValue("123456789012"), 123456789012.0);
}

TEST(TextValue, TooLargeIsOverflow) {
  // &H10000 is 65536, one more than sixteen bits hold; if nothing is thrown, ADD_FAILURE reports
  // the text.
  for (const char* text : {"1e400", "&H10000"}) {
    try {
      textValue(text);
      ADD_FAILURE() << text;
    } catch (const ServiceError& e) {
      EXPECT_EQ(e.code(), err::kOverflow) << text;
    }
  }
}

}  // namespace
}  // namespace homeport
