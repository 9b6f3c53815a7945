// Home Assistant's discovery configs for the panel.
#include "mqtt/discovery.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

#include "homepanel.h"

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

// Home Assistant keeps a device and its entities by these ids: a plain panel keeps the
// id it always had, and any two panels get two.
TEST(Discovery, NodeIdsArePlainIdsUnchangedAndDistinctForDistinctPanels) {
  struct Case {
    const char* base;
    const char* node;
  };
  const Case cases[] = {
      {"homeport/hall", "homeport_hall"},
      {"homeport/living_room", "homeport_living_room"},
      {"homeport/Hall-2", "homeport_Hall-2"},
      // The hash is part of the id Home Assistant keeps: it may never change.
      {"homeport/é", "homeport____fa71503e"},
      {"house/a/hall", "house_a_hall_275124c3"},
  };
  for (const Case& c : cases) EXPECT_EQ(discoveryNode(c.base), c.node) << c.base;

  const char* bases[] = {
      "homeport/é",
      "homeport/ü",
      "homeport/a\"b\\c",
      "homeport/a b c",
      "homeport/a_b_c",
      "homeport/a.b.c",
      "house/a/b_c",
      "house/a/b/c",
      "house/a_b/c",
      "house_a/b_c",
      "house_a_b/c",
      "house/a_b_c",
      "a/b",
      "a-b/c",
      "a/b-c",
  };
  std::set<std::string> nodes;
  for (const char* base : bases) {
    const std::string node = discoveryNode(base);
    EXPECT_TRUE(nodes.insert(node).second) << base << " gives " << node << " as another does";
    EXPECT_EQ(node.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"),
              std::string::npos)
        << node;
  }
}

// The longest prefix/id the options let through still gives topics MQTT can carry,
// the discovery configs named after it included.
TEST(Discovery, EveryTopicOfTheLongestBaseFitsInATopic) {
  const std::string base = std::string(kLongestBase - 6, 'p') + "_/hall";  // hashed: the longest node
  ASSERT_EQ(base.size(), kLongestBase);
  DiscoverySubject s{base, "homepanel", "0.1", {{0, "inside", "°F"}}, {{"B2", "b"}}, {}, true};
  for (const WiredLamp& lamp : HomePanel::wiredLamps()) s.lamps.push_back(snakeCase(lamp.name));
  const PanelTopics topics = PanelTopics::at(base);
  std::vector<std::string> all{topics.minutesLeft(), topics.printerState(), topics.buttonSet(Button::b2),
                               topics.buttonSetFilter()};
  for (const std::string& lamp : s.lamps) all.push_back(topics.lamp(lamp));
  for (const auto& c : discoveryConfigs(s)) all.push_back(c.topic);
  for (const std::string& topic : all) EXPECT_LE(topic.size(), kLongestTopic) << topic.substr(topic.size() - 40);
}

TEST(Discovery, HouseNamesAsTopicLevels) {
  EXPECT_EQ(snakeCase("atticFan"), "attic_fan");
  EXPECT_EQ(snakeCase("livingAirCon"), "living_air_con");
  EXPECT_EQ(snakeCase("furnace"), "furnace");
}

}  // namespace
}  // namespace homeport
