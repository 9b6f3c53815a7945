// What a sensor message may say to the bridge: a number, none, a JSON field, a button's
// words, and what is not understood.
#include "mqtt/sensor_payload.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace homeport {
namespace {

// The number is scaled, then rounded, and only then held to 0 to 255, so clamped tells of the
// rounded value: 255.4 rounds to 255 and -0.4 to 0 with no clamping, while 300 and -4 are cut. A
// half goes up here, 72.5 to 73.
TEST(AxisPayload, NumbersNoneJsonFieldsAndWhatIsNotANumber) {
  struct Case {
    const char* payload;
    const char* field;
    // The reading is number * scale + offset: 21.5 * 1.8 + 32 is 70.7, shown as 71. With 1e308 for
    // both, a plain 5 overflows and is refused.
    double scale, offset;
    bool understood;
    // Empty with understood true means the sensor said "none", which is an answer and not an
    // error.
    std::optional<int> value;
    bool clamped;
  };
  const Case cases[] = {
      {"72", "", 1, 0, true, 72, false},
      {" 72.4\n", "", 1, 0, true, 72, false},
      {"72.5", "", 1, 0, true, 73, false},
      {"none", "", 1, 0, true, std::nullopt, false},
      {"NONE", "", 1, 0, true, std::nullopt, false},
      {"300", "", 1, 0, true, 255, true},
      {"-4", "", 1, 0, true, 0, true},
      {"255.4", "", 1, 0, true, 255, false},
      {"-0.4", "", 1, 0, true, 0, false},
      {"abc", "", 1, 0, false, std::nullopt, false},
      {"", "", 1, 0, false, std::nullopt, false},
      {"nan", "", 1, 0, false, std::nullopt, false},
      {"inf", "", 1, 0, false, std::nullopt, false},
      {"0x10", "", 1, 0, false, std::nullopt, false},
      {"1e999", "", 1, 0, false, std::nullopt, false},
      // A Zigbee2MQTT thermometer in Celsius, read as the °F the panel expects.
      {R"({"temperature":21.5,"humidity":40})", "temperature", 1.8, 32, true, 71, false},
      {R"({"temperature":"21.5"})", "temperature", 1.8, 32, true, 71, false},
      {R"({"a":{"b":7}})", "a.b", 1, 0, true, 7, false},
      {R"({"temperature":null})", "temperature", 1, 0, false, std::nullopt, false},
      {R"({"humidity":40})", "temperature", 1, 0, false, std::nullopt, false},
      {R"({"a":5})", "a.b", 1, 0, false, std::nullopt, false},
      {"not json", "temperature", 1, 0, false, std::nullopt, false},
      {"12", "temperature", 1, 0, false, std::nullopt, false},
      {"5", "", 1e308, 1e308, false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const AxisPayload p = decodeAxisPayload(c.payload, c.field, c.scale, c.offset);
    EXPECT_EQ(p.understood, c.understood) << c.payload << " " << c.field;
    // A refused payload owes only a reason; its value and clamped are not compared.
    if (!c.understood) {
      EXPECT_FALSE(p.why.empty()) << c.payload;
      continue;
    }
    EXPECT_EQ(p.value, c.value) << c.payload;
    EXPECT_EQ(p.clamped, c.clamped) << c.payload;
  }
}

// A payload of brackets would have the parser hold a value for each level: one nested
// deeper than kDeepestJson is refused by its brackets alone, and those inside strings
// are only text.
TEST(AxisPayload, JsonNestedTooDeepIsRefusedBeforeItIsParsed) {
  auto nested = [](int depth, const std::string& inside) {
    return std::string(static_cast<std::size_t>(depth), '[') + inside +
           std::string(static_cast<std::size_t>(depth), ']');
  };
  // The object around the arrays is a level too, so kDeepestJson - 1 arrays reach the limit
  // exactly and one more passes it.
  const std::string deepest = R"({"t":5,"x":)" + nested(kDeepestJson - 1, "1") + "}";
  const std::string tooDeep = R"({"t":5,"x":)" + nested(kDeepestJson, "1") + "}";
  // The text starts with an escaped quote. A scan that took it for the string's end would count
  // the 1000 brackets after it and refuse a payload only one level deep.
  const std::string inText = R"({"t":5,"x":"\")" + std::string(1000, '[') + R"("})";
  // There is no "t" in here, so the reason checked below shows that depth was judged before the
  // field was looked for.
  const std::string bomb = nested(30'000, "");
  struct Case {
    const std::string& payload;
    bool understood;
  };
  const Case cases[] = {{deepest, true}, {tooDeep, false}, {inText, true}, {bomb, false}};
  for (const Case& c : cases) {
    const AxisPayload p = decodeAxisPayload(c.payload, "t");
    EXPECT_EQ(p.understood, c.understood) << c.payload.substr(0, 60);
    EXPECT_EQ(p.understood ? p.value : std::optional<int>(), c.understood ? std::optional<int>(5) : std::nullopt);
    EXPECT_EQ(p.why, c.understood ? "" : "the payload nests deeper than 32 levels");
  }
}

// Case and surrounding white space do not matter, but the whole word must match: "onn" and "taps"
// are refused although they begin with known words.
TEST(ButtonPayload, DownUpOnOffOneZeroAndTap) {
  using P = ButtonPayload;
  for (const char* down : {"down", "DOWN", "ON", "on", "1", " 1\n"})
    EXPECT_EQ(decodeButtonPayload(down), P::down) << down;
  for (const char* up : {"up", "Up", "OFF", "off", "0"}) EXPECT_EQ(decodeButtonPayload(up), P::up) << up;
  for (const char* tap : {"tap", "TAP", " Tap "}) EXPECT_EQ(decodeButtonPayload(tap), P::tap) << tap;
  for (const char* bad : {"", "2", "pressed", "true", "onn", "PRESS", "taps"}) {
    EXPECT_EQ(decodeButtonPayload(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace homeport
