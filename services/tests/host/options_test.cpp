#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace homeport {
namespace {

TEST(Seconds, ParseExactly) {
  EXPECT_EQ(parseSeconds("0.001"), kUnitsPerMilli);
  EXPECT_EQ(parseSeconds("12"), 12 * kUnitsPerSecond);
  EXPECT_EQ(parseSeconds("1.5"), kUnitsPerSecond + kUnitsPerSecond / 2);
  for (const char* bad : {"", ".", "-1", "1e3", "1.2.3", "12s", "0.0000000000001"}) {
    EXPECT_EQ(parseSeconds(bad), std::nullopt) << bad;
  }
}

TEST(Options, UnknownAndIncompleteOptionsAreUsageErrors) {
  auto parse = [](std::vector<std::string_view> args) { return parseOptions(args); };
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--bogus"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--script"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--time-limit", "soon"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--headless", "--window"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--window", "--terminal"})));
  // A value that looks like an option is a missing value, not a file named --headless.
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--printer", "--headless"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--printer", "a.txt", "--printer", "b.txt"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--printer="})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"stray"})));
  EXPECT_TRUE(std::holds_alternative<InfoWanted>(parse({"--headless", "--help"})));
  const auto ok = parse({"--headless", "--script", "s.txt", "--printer", "none", "--time-limit", "2.5"});
  ASSERT_TRUE(std::holds_alternative<Options>(ok));
  const Options& o = std::get<Options>(ok);
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.printer, "none");
  EXPECT_EQ(o.timeLimit, parseSeconds("2.5"));

  const auto joined = parse({"--printer=out.txt", "--time-limit=1"});
  ASSERT_TRUE(std::holds_alternative<Options>(joined));
  EXPECT_EQ(std::get<Options>(joined).printer, "out.txt");
}

TEST(Options, HelpNamesTheWiringAndVersionTheRelease) {
  Wiring wiring;
  wiring.axes[0] = "inside temp F";
  wiring.buttons[2] = "porch light";
  const ProgramInfo info{"someprog", "watches the porch", wiring};
  const auto help = parseOptions({"--help"}, info);
  ASSERT_TRUE(std::holds_alternative<InfoWanted>(help));
  const std::string& text = std::get<InfoWanted>(help).text;
  for (const char* part : {"watches the porch", "axis 0     inside temp F", "button B1   porch light",
                           "Q or q               quits", "124", "--time-limit SECONDS"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  const auto version = parseOptions({"--version"}, info);
  ASSERT_TRUE(std::holds_alternative<InfoWanted>(version));
  EXPECT_EQ(std::get<InfoWanted>(version).text.rfind("someprog (homeport) ", 0), 0u);
}

TEST(MqttOptions, ReadTogetherAndCheckedAtTheParse) {
  const auto parsed =
      parseOptions({"--mqtt", "mqtt://me@h:1999", "--mqtt-prefix", "house/a", "--mqtt-id", "hall", "--mqtt-axis",
                    "0=z/t#temperature:1.8:32", "--mqtt-axis=1=z/l", "--mqtt-stale", "90", "--mqtt-discovery"});
  const auto* o = std::get_if<Options>(&parsed);
  ASSERT_NE(o, nullptr) << std::get<UsageError>(parsed).message;
  ASSERT_TRUE(o->mqtt);
  EXPECT_EQ(o->mqtt->broker.port, 1999);
  EXPECT_EQ(o->mqtt->base(), "house/a/hall");
  ASSERT_EQ(o->mqtt->axes.size(), 2U);
  EXPECT_EQ(o->mqtt->axes[0].topic, "z/t");
  EXPECT_EQ(o->mqtt->axes[1].axis, 1);
  EXPECT_EQ(o->mqtt->staleSeconds, 90.0);
  EXPECT_TRUE(o->mqtt->discovery);

  struct Case {
    std::vector<std::string_view> args;
    const char* says;
  };
  const Case bad[] = {
      {{"--mqtt", "tcp://h"}, "mqtt://"},
      {{"--mqtt-prefix", "p"}, "need --mqtt"},
      {{"--mqtt", "mqtt://h", "--mqtt-ca", "ca.pem"}, "mqtts://"},
      {{"--mqtt", "mqtt://h", "--mqtt-password-file", "pw"}, "user name"},
      {{"--mqtt", "mqtt://h", "--mqtt-id", "a/b"}, "--mqtt-id"},
      {{"--mqtt", "mqtt://h", "--mqtt-prefix", "a/#"}, "--mqtt-prefix"},
      {{"--mqtt", "mqtt://h", "--mqtt-axis", "5=t"}, "--mqtt-axis"},
      {{"--mqtt", "mqtt://h", "--mqtt-stale", "soon"}, "--mqtt-stale"},
      {{"--mqtt", "mqtt://h", "--mqtt-stale", "0"}, "--mqtt-stale"},
  };
  for (const Case& c : bad) {
    const auto p = parseOptions(c.args);
    const auto* e = std::get_if<UsageError>(&p);
    ASSERT_NE(e, nullptr) << c.args[0] << " " << c.args[1];
    EXPECT_NE(e->message.find(c.says), std::string::npos) << e->message;
  }
}

}  // namespace
}  // namespace homeport
