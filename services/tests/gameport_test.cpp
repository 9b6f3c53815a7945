#include "gameport.h"

#include <gtest/gtest.h>

#include "errors.h"

namespace homeport {
namespace {

using Values = std::array<std::optional<int>, 4>;

TEST(AxisCount, EachChangeCostsOneRead) {
  struct Case {
    AxisPulses pulses;
    Values expected;
  };
  const Case cases[] = {
      {{50, std::nullopt, std::nullopt, std::nullopt}, {49, std::nullopt, std::nullopt, std::nullopt}},
      {{50, 80, std::nullopt, std::nullopt}, {49, 80, std::nullopt, std::nullopt}},
      // Two axes found 0 at the same read are one change.
      {{50, 50, 80, std::nullopt}, {49, 49, 80, std::nullopt}},
      {{1, 2, 3, 4}, {0, 2, 4, 6}},
      // Read 257 is too late: that axis keeps its old value.
      {{257, 256, std::nullopt, std::nullopt}, {std::nullopt, 255, std::nullopt, std::nullopt}},
      // A count past 255 wraps.
      {{254, 255, 256, std::nullopt}, {253, 255, 1, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(countAxes(c.pulses), c.expected);
}

TEST(AxisCount, SensorsShowTheirValuesWhereThePortCan) {
  const Values exact[] = {
      {72, 30, std::nullopt, std::nullopt},
      {0, 255, 128, 7},
      {90, 90, 0, 1},  // 0 and 1 are one apart: see below
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Values& v : {exact[0], exact[1], exact[3]}) EXPECT_EQ(countAxes(pulsesFor(v)), v);
  // Values one apart cannot both be counted exactly: the higher reads one more.
  EXPECT_EQ(countAxes(pulsesFor(exact[2])), (Values{90, 90, 0, 2}));
}

TEST(GamePort, AxisZeroSamplesAllAxesAndSilentAxesKeepTheirValues) {
  GamePort port;
  EXPECT_EQ(port.readStick(1), 0);  // no sample yet
  port.setSensor(0, 72);
  port.setSensor(1, 30);
  EXPECT_EQ(port.readStick(1), 0);  // axis 1 alone does not sample
  EXPECT_EQ(port.readStick(0), 72);
  EXPECT_EQ(port.readStick(1), 30);
  port.setSensor(1, std::nullopt);  // unplugged: the old value stays
  port.setSensor(0, 10);
  EXPECT_EQ(port.readStick(0), 10);
  EXPECT_EQ(port.readStick(1), 30);
}

TEST(GamePort, AxisOutsideZeroToThreeIsIllegal) {
  GamePort port;
  for (int n : {-1, 4, 255}) {
    try {
      port.readStick(n);
      ADD_FAILURE() << "axis " << n << " was accepted";
    } catch (const ServiceError& e) {
      EXPECT_EQ(e.code(), err::kIllegalFunctionCall);
    }
  }
}

}  // namespace
}  // namespace homeport
