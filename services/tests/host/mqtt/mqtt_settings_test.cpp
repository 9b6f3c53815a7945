// What the command line may say of the house's broker: its URL, the axis mappings
// from other topics, and where the password comes from.
#include "mqtt/mqtt_settings.h"

#include <unistd.h>

#include <gtest/gtest.h>
#include <mosquitto.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "mqtt/topics.h"

namespace homeport {
namespace {

TEST(BrokerUrl, GoodOnesGiveTheirPartsAndDefaults) {
  struct Case {
    const char* url;
    BrokerAddress want;
  };
  const Case cases[] = {
      {"mqtt://localhost", {false, "", "localhost", 1883}},
      {"mqtt://panel@broker.lan:1884", {false, "panel", "broker.lan", 1884}},
      {"mqtts://house.example", {true, "", "house.example", 8883}},
      {"mqtts://u@10.0.0.2:9000", {true, "u", "10.0.0.2", 9000}},
      {"mqtt://[::1]:1999", {false, "", "::1", 1999}},
      {"mqtt://[fe80::1]", {false, "", "fe80::1", 1883}},
      // A user name may hold an '@' of its own; the last one ends it.
      {"mqtt://me@home@broker", {false, "me@home", "broker", 1883}},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto got = parseBrokerUrl(c.url, error);
    ASSERT_TRUE(got) << c.url << ": " << error;
    EXPECT_EQ(*got, c.want) << c.url;
  }
}

TEST(BrokerUrl, BadOnesSayWhatIsWrong) {
  struct Case {
    const char* url;
    const char* says;
  };
  const Case cases[] = {
      {"localhost", "mqtt://"},
      {"http://localhost", "mqtt://"},
      {"mqtt://", "no host"},
      {"mqtt://host:", "port"},
      {"mqtt://host:0", "port"},
      {"mqtt://host:65536", "port"},
      {"mqtt://host:18x3", "port"},
      {"mqtt://host/path", "nothing after the port"},
      {"mqtt://@host", "user name"},
      // The one that matters most: a password would show in every process list.
      {"mqtt://user:secret@host", "never goes on the command line"},
      {"mqtt://[::1", "closing"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parseBrokerUrl(c.url, error)) << c.url;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.url << ": " << error;
  }
  std::string error;
  parseBrokerUrl("mqtt://user:secret@host", error);
  EXPECT_EQ(error.find("secret"), std::string::npos) << "the password is not repeated: " << error;
}

TEST(AxisMapping, TopicFieldScaleAndOffset) {
  struct Case {
    const char* text;
    AxisMapping want;
  };
  const Case cases[] = {
      {"0=zigbee2mqtt/living#temperature:1.8:32", {0, "zigbee2mqtt/living", "temperature", 1.8, 32}},
      {"1=tasmota/lux", {1, "tasmota/lux", "", 1, 0}},
      {"3=a/b#c.d:-1:255", {3, "a/b", "c.d", -1, 255}},
      // A topic with a ':' of its own: only two numbers at the end are scale and offset.
      {"2=urn:dev:5", {2, "urn:dev:5", "", 1, 0}},
      {"2=urn:dev:5:2:1", {2, "urn:dev:5", "", 2, 1}},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto got = parseAxisMapping(c.text, error);
    ASSERT_TRUE(got) << c.text << ": " << error;
    EXPECT_EQ(*got, c.want) << c.text;
  }
  for (const char* bad : {"4=t", "0t", "0=", "x=t", "0=a/+/b", "0=a/#", "0=t#", "0=/t", "0=a//b"}) {
    std::string error;
    EXPECT_FALSE(parseAxisMapping(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// What the library would refuse with no reason of its own (a client it cannot make,
// a publish dropped) is refused here with one.
TEST(TopicProblem, OurOwnTopicsAreUtf8WithoutWildcardsOrEmptyLevelsAndFitMqtt) {
  struct Case {
    std::string topic;
    bool oneLevel;
    const char* says;  // nullptr: a topic
  };
  const Case cases[] = {
      {"homeport", false, nullptr},
      {"house/a", false, nullptr},
      {"maison/séjour", false, nullptr},
      {std::string(kLongestTopic, 'a'), false, nullptr},
      {"hall", true, nullptr},
      {"", false, "empty"},
      {std::string(kLongestTopic + 1, 'a'), false, "longer than the 65535 bytes"},
      {"a/+/b", false, "wildcard"},
      {"a+", true, "wildcard"},
      {"a/#", false, "wildcard"},
      {std::string("a\0b", 3), true, "NUL"},
      {"a\xff", false, "not UTF-8"},
      {"a\x01", true, "control character"},
      {"a/b", true, "more than one level"},
      {"/a", false, "empty level"},
      {"a//b", false, "empty level"},
      {"a/", false, "empty level"},
  };
  for (const Case& c : cases) {
    const auto why = topicProblem(c.topic, c.oneLevel);
    if (c.says == nullptr) {
      EXPECT_EQ(why, std::nullopt) << c.topic.substr(0, 20);
    } else {
      ASSERT_TRUE(why) << c.topic.substr(0, 20);
      EXPECT_NE(why->find(c.says), std::string::npos) << *why;
    }
  }
}

// The topics are checked before the broker's library is loaded (a run may never load
// it), so the check must refuse what the library would: the two agree on every case.
TEST(TopicProblem, OurUtf8CheckRefusesWhatTheBrokersLibraryRefuses) {
  std::vector<std::string> texts = {"plain",
                                    "séjour",
                                    "\xe2\x82\xac",
                                    "\xf0\x9f\x8f\xa0",
                                    "\x7f",
                                    "\xc2\x80",
                                    "\xc2\x9f",
                                    "\xc2\xa0",
                                    "\xc0\xaf",
                                    "\xe0\x80\xaf",
                                    "\xed\xa0\x80",
                                    "\xef\xb7\x90",
                                    "\xef\xb7\xaf",
                                    "\xef\xb7\xb0",
                                    "\xef\xbf\xbe",
                                    "\xef\xbf\xbf",
                                    "\xf0\x9f\xbf\xbe",
                                    "\xf4\x8f\xbf\xbf",
                                    "\xf4\x90\x80\x80",
                                    "\xe2\x82",
                                    "\x80",
                                    "\x1f",
                                    "\t",
                                    "a\x01b"};
  // Every one- and two-byte text, and a spread of three-byte ones.
  for (int a = 1; a < 256; ++a) {
    texts.emplace_back(1, static_cast<char>(a));
    for (int b = 0; b < 256; b += 3) texts.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  for (int a = 0xE0; a < 0xF5; ++a) {
    for (int b = 0x80; b < 0xC0; b += 5) texts.push_back({static_cast<char>(a), static_cast<char>(b), '\xbf'});
  }
  for (const std::string& t : texts) {
    const bool library = mosquitto_validate_utf8(t.data(), static_cast<int>(t.size())) == MOSQ_ERR_SUCCESS;
    EXPECT_EQ(mqttText(t), library) << testing::PrintToString(t);
  }
}

TEST(Password, FromTheFileElseTheEnvironment) {
  const auto file =
      std::filesystem::temp_directory_path() / ("homeport-mqtt-password-" + std::to_string(::getpid()) + ".txt");
  std::ofstream(file) << "s3cret word\r\nsecond line\n";
  ::setenv("HOMEPORT_MQTT_PASSWORD", "from-env", 1);
  std::optional<std::string> password;
  std::string error;
  ASSERT_TRUE(readPassword(file.string(), password, error)) << error;
  EXPECT_EQ(password, "s3cret word");
  ASSERT_TRUE(readPassword(std::nullopt, password, error));
  EXPECT_EQ(password, "from-env");
  ::unsetenv("HOMEPORT_MQTT_PASSWORD");
  ASSERT_TRUE(readPassword(std::nullopt, password, error));
  EXPECT_EQ(password, std::nullopt);
  EXPECT_FALSE(readPassword("/nonexistent/password", password, error));
  EXPECT_NE(error.find("/nonexistent/password"), std::string::npos) << error;
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace homeport
