// Home Assistant's discovery configs for the panel.
#include "mqtt/discovery.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>

namespace homeport {
namespace {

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
