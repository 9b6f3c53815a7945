// What the command line and a sensor message may say to the bridge: the broker's
// URL, the axis mappings, the payloads of sensor topics, Home Assistant's configs.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "mqtt/discovery.h"
#include "mqtt/mqtt_settings.h"
#include "mqtt/sensor_payload.h"
#include "options.h"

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

TEST(AxisPayload, NumbersNoneJsonFieldsAndWhatIsNotANumber) {
  struct Case {
    const char* payload;
    const char* field;
    double scale, offset;
    bool understood;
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
    if (!c.understood) {
      EXPECT_FALSE(p.why.empty()) << c.payload;
      continue;
    }
    EXPECT_EQ(p.value, c.value) << c.payload;
    EXPECT_EQ(p.clamped, c.clamped) << c.payload;
  }
}

TEST(ButtonPayload, DownUpOnOffOneZero) {
  for (const char* down : {"down", "DOWN", "ON", "on", "1", " 1\n"}) EXPECT_EQ(decodeButtonPayload(down), true) << down;
  for (const char* up : {"up", "Up", "OFF", "off", "0"}) EXPECT_EQ(decodeButtonPayload(up), false) << up;
  for (const char* bad : {"", "2", "pressed", "true", "onn"}) EXPECT_EQ(decodeButtonPayload(bad), std::nullopt) << bad;
}

TEST(Password, FromTheFileElseTheEnvironment) {
  const auto file = std::filesystem::temp_directory_path() / "homeport-mqtt-password.txt";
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

TEST(Discovery, OneDeviceWithTheFieldsHomeAssistantNeeds) {
  DiscoverySubject s{"homeport/hall",
                     "homepanel",
                     "0.1",
                     {{0, "inside temp F", "°F"}, {1, "daylight %", "%"}},
                     {{"A1", "garage door"}},
                     {"attic_fan", "fire_alarm"},
                     true};
  const auto configs = discoveryConfigs(s);
  ASSERT_EQ(configs.size(), 2U + 1U + 2U + 1U);
  std::set<std::string> uniqueIds;
  for (const auto& c : configs) {
    // <prefix>/<component>/<node>/<object>/config, each id of [a-zA-Z0-9_-].
    EXPECT_EQ(c.topic.rfind("homeassistant/", 0), 0U) << c.topic;
    EXPECT_NE(c.topic.find("/homeport_hall/"), std::string::npos) << c.topic;
    const auto j = nlohmann::json::parse(c.payload);
    for (const char* field : {"name", "unique_id", "state_topic", "availability_topic", "device", "origin"}) {
      EXPECT_TRUE(j.contains(field)) << c.topic << " lacks " << field;
    }
    EXPECT_EQ(j["availability_topic"], "homeport/hall/status");
    EXPECT_EQ(j["device"]["identifiers"][0], "homeport_hall");
    EXPECT_TRUE(uniqueIds.insert(j["unique_id"].get<std::string>()).second) << "unique_id repeated";
  }
  const auto lamp = nlohmann::json::parse(configs[0].payload);
  EXPECT_EQ(configs[0].topic, "homeassistant/binary_sensor/homeport_hall/lamp_attic_fan/config");
  EXPECT_EQ(lamp["state_topic"], "homeport/hall/lamp/attic_fan");
  EXPECT_EQ(lamp["payload_on"], "ON");
  EXPECT_EQ(lamp["name"], "attic fan");
  const auto inside = nlohmann::json::parse(configs[3].payload);
  EXPECT_EQ(configs[3].topic, "homeassistant/sensor/homeport_hall/axis_0/config");
  EXPECT_EQ(inside["unit_of_measurement"], "°F");
  EXPECT_EQ(inside["device_class"], "temperature");
  const auto light = nlohmann::json::parse(configs[4].payload);
  EXPECT_EQ(light["unit_of_measurement"], "%");
  EXPECT_FALSE(light.contains("device_class"));
  EXPECT_EQ(nlohmann::json::parse(configs[5].payload)["state_topic"], "homeport/hall/printer");
}

TEST(Discovery, HouseNamesAsTopicLevels) {
  EXPECT_EQ(snakeCase("atticFan"), "attic_fan");
  EXPECT_EQ(snakeCase("livingAirCon"), "living_air_con");
  EXPECT_EQ(snakeCase("furnace"), "furnace");
}

}  // namespace
}  // namespace homeport
