// Home Assistant's discovery configs for the panel, held to what Home Assistant's MQTT
// documentation asks of each platform.
#include "mqtt/discovery.h"

#include <signal.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "events/grammar.h"
#include "headless_run.h"
#include "homepanel.h"
#include "mqtt/sensor_payload.h"
#include "mqtt_broker.h"

namespace homeport {
namespace {

// What Home Assistant requires of each platform's config, beyond the fields every
// entity of a device has (its MQTT docs: "required: true").
const std::map<std::string, std::vector<std::string>> kRequired = {
    {"binary_sensor", {"state_topic"}},
    {"sensor", {"state_topic"}},
    {"number", {"command_topic"}},
    {"switch", {"command_topic"}},
    {"button", {"command_topic"}},
    {"select", {"command_topic", "options"}},
    {"event", {"state_topic", "event_types"}},
    {"image", {"image_topic"}},
};

// Home Assistant's device classes of a binary sensor.
const std::set<std::string> kBinarySensorClasses = {
    "battery",
    "battery_charging",
    "carbon_monoxide",
    "cold",
    "connectivity",
    "door",
    "garage_door",
    "gas",
    "heat",
    "light",
    "lock",
    "moisture",
    "motion",
    "moving",
    "occupancy",
    "opening",
    "plug",
    "power",
    "presence",
    "problem",
    "running",
    "safety",
    "smoke",
    "sound",
    "tamper",
    "update",
    "vibration",
    "window",
};

struct Entity {
  std::string component;
  nlohmann::json config;
};

// The configs by component and object id: "binary_sensor/lamp_attic_fan".
std::map<std::string, Entity> byObject(const std::vector<DiscoveryConfig>& configs) {
  std::map<std::string, Entity> out;
  for (const auto& c : configs) {
    // homeassistant/<component>/<node>/<object>/config
    std::vector<std::string> levels;
    for (std::size_t at = 0, next; at <= c.topic.size(); at = next + 1) {
      next = c.topic.find('/', at);
      if (next == std::string::npos) next = c.topic.size();
      levels.push_back(c.topic.substr(at, next - at));
    }
    EXPECT_EQ(levels.size(), 5U) << c.topic;
    if (levels.size() != 5) continue;
    EXPECT_EQ(levels[0], "homeassistant");
    EXPECT_EQ(levels[4], "config");
    out[levels[1] + "/" + levels[3]] = {levels[1], nlohmann::json::parse(c.payload)};
  }
  return out;
}

// What every entity of one device must hold: the fields of its platform, a short name
// of its own without units, and, for a binary sensor, a class Home Assistant knows.
void expectSoundDevice(const std::map<std::string, Entity>& entities, const std::string& id) {
  std::set<std::string> names, uniqueIds;
  for (const auto& [object, e] : entities) {
    const nlohmann::json& j = e.config;
    ASSERT_TRUE(kRequired.count(e.component)) << object;
    for (const std::string& field : kRequired.at(e.component))
      EXPECT_TRUE(j.contains(field)) << object << ": " << field;
    for (const char* field : {"name", "unique_id", "availability_topic", "device", "origin"}) {
      EXPECT_TRUE(j.contains(field)) << object << " lacks " << field;
    }
    EXPECT_EQ(j.value("has_entity_name", false), true) << object;
    EXPECT_EQ(j["device"]["name"], id) << object;
    EXPECT_EQ(j["origin"]["name"], "homeport") << object;
    const std::string name = j["name"];
    EXPECT_TRUE(names.insert(name).second) << "two entities named '" << name << "'";
    EXPECT_TRUE(uniqueIds.insert(j["unique_id"].get<std::string>()).second) << object;
    EXPECT_EQ(name.find(id), std::string::npos) << object << ": the device's name in '" << name << "'";
    // A unit is the entity's own field, never a word of its name.
    EXPECT_EQ(name.find_first_of("°%"), std::string::npos) << object << ": a unit in '" << name << "'";
    std::istringstream words(name);
    for (std::string word; words >> word;) {
      for (const char* unit : {"F", "C", "min", "s", "lux"}) EXPECT_NE(word, unit) << object << ": '" << name << "'";
    }
    if (e.component == "binary_sensor") {
      EXPECT_TRUE(kBinarySensorClasses.count(j.value("device_class", "")))
          << object << ": " << j.value("device_class", "none");
    }
  }
}

DiscoverySubject hall() {
  DiscoverySubject s;
  s.base = "homeport/hall";
  s.id = "hall";
  s.program = "homepanel";
  s.version = "0.1";
  s.axes = {{0, "inside temperature", "°F"}, {1, "daylight", "%"}};
  s.buttons = {{"A1", "garage door button", "moving", true}, {"B2", "porch switch", "power", false}};
  s.lamps = {{"attic_fan", "attic fan", "running"}, {"garage_door", "garage door", "garage_door"}};
  s.states = {{"cat", "cat", "presence", "in", "out"}};
  s.phases = {"day", "night", "wake-up"};
  s.printer = true;
  return s;
}

TEST(Discovery, EachEntityWithTheFieldsOfItsPlatformANameOfItsOwnAndAClass) {
  const auto entities = byObject(discoveryConfigs(hall()));
  expectSoundDevice(entities, "hall");
  // 2 lamps, the cat, 2 buttons (a sensor and a switch each, a tap for the momentary
  // one), 2 axes (a sensor and a number each), the phase and its minutes, the
  // printer's line, event and state, the picture.
  EXPECT_EQ(entities.size(), 2U + 1U + 5U + 4U + 2U + 3U + 1U);
  const auto& e = [&](const std::string& object) -> const nlohmann::json& { return entities.at(object).config; };

  EXPECT_EQ(e("binary_sensor/lamp_attic_fan")["state_topic"], "homeport/hall/lamp/attic_fan");
  EXPECT_EQ(e("binary_sensor/lamp_attic_fan")["payload_on"], "ON");
  EXPECT_EQ(e("binary_sensor/lamp_attic_fan")["unique_id"], "homeport_hall_lamp_attic_fan") << "the id it always had";
  EXPECT_EQ(e("binary_sensor/state_cat")["state_topic"], "homeport/hall/cat");
  EXPECT_EQ(e("binary_sensor/state_cat")["payload_on"], "in");
  EXPECT_EQ(e("binary_sensor/state_cat")["payload_off"], "out");

  const auto& inside = e("sensor/axis_0");
  EXPECT_EQ(inside["unit_of_measurement"], "°F");
  EXPECT_EQ(inside["device_class"], "temperature");
  EXPECT_EQ(inside["state_class"], "measurement");
  EXPECT_FALSE(inside.contains("expire_after"));
  EXPECT_FALSE(e("sensor/axis_1").contains("device_class"));
  EXPECT_EQ(e("sensor/axis_1")["unit_of_measurement"], "%");
  const auto& setInside = e("number/axis_0_set");
  EXPECT_EQ(setInside["command_topic"], "homeport/hall/axis/0/set");
  EXPECT_EQ(setInside["state_topic"], "homeport/hall/axis/0");
  EXPECT_EQ(setInside["min"], 0);
  EXPECT_EQ(setInside["max"], 255);
  EXPECT_EQ(setInside["step"], 1);
  EXPECT_EQ(setInside["mode"], "box");
  EXPECT_EQ(setInside["unit_of_measurement"], "°F");

  EXPECT_EQ(e("switch/button_A1_hold")["command_topic"], "homeport/hall/button/A1/set");
  EXPECT_EQ(e("switch/button_A1_hold")["state_topic"], "homeport/hall/button/A1");
  EXPECT_EQ(e("button/button_A1_tap")["command_topic"], "homeport/hall/button/A1/set");
  EXPECT_FALSE(entities.count("button/button_B2_tap")) << "a switch that stays where it is put is not tapped";

  EXPECT_EQ(e("sensor/phase")["device_class"], "enum");
  EXPECT_EQ(e("sensor/phase")["options"], nlohmann::json::array({"day", "night", "wake-up"}));
  EXPECT_EQ(e("sensor/phase_minutes_left")["unit_of_measurement"], "min");
  EXPECT_EQ(e("event/printer_line")["state_topic"], "homeport/hall/printer");
  EXPECT_EQ(e("event/printer_line")["event_types"], nlohmann::json::array({"printed"}));
  EXPECT_EQ(e("select/printer_state")["command_topic"], "homeport/hall/printer/state/set");
  EXPECT_EQ(e("select/printer_state")["state_topic"], "homeport/hall/printer/state");
  EXPECT_EQ(e("image/screen")["image_topic"], "homeport/hall/screen");
  EXPECT_EQ(e("image/screen")["content_type"], "image/png");
  EXPECT_FALSE(e("image/screen")["origin"].contains("support_url"));
}

// A command Home Assistant sends is one the bridge takes, and a state it is told is
// one it knows.
TEST(Discovery, ControlsSendWhatTheBridgeTakes) {
  const auto entities = byObject(discoveryConfigs(hall()));
  const auto& hold = entities.at("switch/button_A1_hold").config;
  EXPECT_EQ(decodeButtonPayload(hold["payload_on"].get<std::string>()), ButtonPayload::down);
  EXPECT_EQ(decodeButtonPayload(hold["payload_off"].get<std::string>()), ButtonPayload::up);
  // The switch reads the state topic as the bridge publishes it: "down" and "up".
  EXPECT_EQ(hold["payload_on"], "down");
  EXPECT_EQ(hold["payload_off"], "up");
  const auto& button = entities.at("binary_sensor/button_A1").config;
  EXPECT_EQ(button["payload_on"], "down");
  EXPECT_EQ(button["payload_off"], "up");
  const auto& tap = entities.at("button/button_A1_tap").config;
  EXPECT_EQ(decodeButtonPayload(tap["payload_press"].get<std::string>()), ButtonPayload::tap);
  for (const auto& option : entities.at("select/printer_state").config["options"]) {
    const auto state = printerStateNamed(option.get<std::string>());
    ASSERT_TRUE(state) << option;
    EXPECT_EQ(printerStateName(*state), option.get<std::string>()) << "the state topic says it the same way";
  }
  EXPECT_EQ(entities.at("select/printer_state").config["options"].size(), 4U);
  // Nothing connected is "none" on the topic: unknown to the house, not the text.
  EXPECT_EQ(entities.at("number/axis_0_set").config["payload_reset"], "none");
  EXPECT_EQ(entities.at("sensor/axis_0").config["value_template"], "{{ 'None' if value == 'none' else value }}");
}

TEST(Discovery, OnlyWhatThePanelHasIsAnnounced) {
  DiscoverySubject s = hall();
  s.printer = false;
  s.picture = false;
  s.phases.clear();
  s.expireAfter = 90;
  const auto entities = byObject(discoveryConfigs(s));
  for (const auto& [object, e] : entities) {
    EXPECT_NE(e.component, "select") << object;
    EXPECT_NE(e.component, "event") << object;
    EXPECT_NE(e.component, "image") << object;
    EXPECT_EQ(object.find("printer"), std::string::npos) << object;
    EXPECT_EQ(object.find("phase"), std::string::npos) << object;
  }
  EXPECT_EQ(entities.at("sensor/axis_0").config["expire_after"], 90);
  EXPECT_EQ(entities.at("sensor/axis_1").config["expire_after"], 90);
  EXPECT_FALSE(entities.at("number/axis_0_set").config.contains("expire_after"));
}

// Each program as a user runs it: what it announces, from the configs on the broker.
TEST(Discovery, EveryProgramAnnouncesASoundDeviceAndOnlyWhatItHas) {
  testing::MqttBroker broker("programs");
  testing::MqttProbe probe(broker.port, {"homeassistant/#", "homeport/+/status"});
  struct Case {
    const char* program;
    const char* name;
    std::vector<std::string> has;
    std::vector<std::string> hasNot;
  };
  const Case cases[] = {
      {HOMEPANEL_BIN,
       "homepanel",
       {"binary_sensor/lamp_garage_door", "button/button_A1_tap", "number/axis_1_set", "sensor/phase",
        "select/printer_state", "event/printer_line", "image/screen"},
       {}},
      {CATDOOR_BIN,
       "catdoor",
       {"binary_sensor/state_cat", "binary_sensor/button_A1", "switch/button_A1_hold", "button/button_A1_tap",
        "sensor/printer", "select/printer_state"},
       {"sensor/phase", "number/axis_0_set"}},
      {FREEZEWATCH_BIN,
       "freezewatch",
       {"binary_sensor/state_freeze_alarm", "sensor/axis_1", "number/axis_1_set", "event/printer_line"},
       {"switch/button_A1_hold"}},
      // These two never print.
      {CLOCKVIEW_BIN, "clockview", {"image/screen"}, {"sensor/printer", "select/printer_state", "event/printer_line"}},
      {TEMPVIEW_BIN,
       "tempview",
       {"sensor/axis_0", "number/axis_0_set"},
       {"sensor/printer", "select/printer_state", "event/printer_line"}},
  };
  for (const Case& c : cases) {
    testing::HeadlessRun run(c.program, std::string("discovery-") + c.name);
    ASSERT_EQ(run.run("at 1 end\n", "--mqtt " + broker.url() + " --mqtt-discovery"), 0) << run.errors;
    // The status goes last, so the configs have come when it has.
    ASSERT_TRUE(probe.waitFor("homeport/" + std::string(c.name) + "/status", "offline")) << c.name;
    std::vector<DiscoveryConfig> configs;
    std::set<std::string> seen;
    for (const auto& m : probe.messages()) {
      // The first config of each topic: one that is taken back at the end comes again empty.
      if (m.topic.find("/homeport_" + std::string(c.name) + "/") == std::string::npos || m.payload.empty()) continue;
      if (seen.insert(m.topic).second) configs.push_back({m.topic, m.payload});
    }
    const auto entities = byObject(configs);
    expectSoundDevice(entities, c.name);
    for (const std::string& object : c.has) EXPECT_TRUE(entities.count(object)) << c.name << " lacks " << object;
    for (const std::string& object : c.hasNot) EXPECT_FALSE(entities.count(object)) << c.name << " has " << object;
  }
  // With no printer port, no printer.
  testing::HeadlessRun run(CATDOOR_BIN, "discovery-noprinter");
  ASSERT_EQ(run.run("at 1 end\n", "--printer none --mqtt " + broker.url() + " --mqtt-discovery --mqtt-id bare"), 0)
      << run.errors;
  ASSERT_TRUE(probe.waitFor("homeport/bare/status", "offline"));
  std::size_t announced = 0;
  for (const auto& m : probe.messages()) {
    if (m.topic.find("/homeport_bare/") == std::string::npos) continue;
    ++announced;
    EXPECT_EQ(m.topic.find("printer"), std::string::npos) << m.topic;
  }
  EXPECT_GT(announced, 0U);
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
  DiscoverySubject s = hall();
  s.base = base;
  s.buttons.push_back({"B2", "b", "", true});
  for (const WiredLamp& lamp : HomePanel::wiredLamps()) s.lamps.push_back({snakeCase(lamp.name), "lamp", "light"});
  s.states.push_back({"freeze_alarm", "freezing alarm", "cold"});
  const PanelTopics topics = PanelTopics::at(base);
  std::vector<std::string> all{topics.minutesLeft(),     topics.printerState(),    topics.buttonSet(Button::b2),
                               topics.buttonSetFilter(), topics.printerStateSet(), topics.screen()};
  for (const auto& lamp : s.lamps) all.push_back(topics.lamp(lamp.level));
  for (const auto& state : s.states) all.push_back(topics.shown(state.level));
  for (const auto& c : discoveryConfigs(s)) all.push_back(c.topic);
  for (const std::string& topic : all) EXPECT_LE(topic.size(), kLongestTopic) << topic.substr(topic.size() - 40);
}

TEST(Discovery, HouseNamesAsTopicLevels) {
  EXPECT_EQ(snakeCase("atticFan"), "attic_fan");
  EXPECT_EQ(snakeCase("livingAirCon"), "living_air_con");
  EXPECT_EQ(snakeCase("furnace"), "furnace");
}

// The configs of a running panel, left in place when it ends: the device stays.
TEST(HomePanelOnBroker, DiscoveryWhileRunningLeftInPlaceAtTheEndAndOfflineAfterKill) {
  testing::MqttBroker broker("discovery");
  const std::string dir = broker.dir.string();
  testing::MqttProbe probe(broker.port, {"homeassistant/#", "homeport/#"});
  std::ofstream(dir + "/script.txt") << "at 3 end\n";
  const testing::Started r =
      testing::runPanel("--script " + dir + "/script.txt --printer " + dir + "/printer.txt --mqtt " + broker.url() +
                            " --mqtt-discovery --mqtt-id porch",
                        dir);
  ASSERT_EQ(r.status, 0) << r.errors;
  // The status goes last, so the configs have come when it has.
  EXPECT_TRUE(probe.waitFor("homeport/porch/status", "offline"));
  std::map<std::string, std::vector<std::string>> configs;
  for (const auto& m : probe.messages()) {
    if (m.topic.rfind("homeassistant/", 0) == 0) configs[m.topic].push_back(m.payload);
  }
  // 21 lamps; the garage door button, its switch and its tap; two axes, a sensor and
  // a number each; the phase and its minutes; the printer's last line, event and
  // state; the picture.
  EXPECT_EQ(configs.size(), 21U + 3U + 4U + 2U + 3U + 1U);
  for (const auto& [topic, payloads] : configs) {
    // Once, and never emptied: the device stays (forget_test.cpp removes it).
    ASSERT_EQ(payloads.size(), 1U) << topic;
    const auto j = nlohmann::json::parse(payloads[0]);
    for (const char* field : {"name", "unique_id", "availability_topic", "device"}) {
      EXPECT_TRUE(j.contains(field)) << topic << " lacks " << field;
    }
    EXPECT_EQ(j["availability_topic"], "homeport/porch/status");
  }

  // A panel killed outright leaves its last will.
  std::ofstream(dir + "/long.txt") << "at 100000 end\n";
  const std::string cmd = std::string(HOMEPANEL_BIN) + " --headless --script " + dir + "/long.txt --printer " + dir +
                          "/printer.txt --mqtt " + broker.url() + " --mqtt-id attic 2>/dev/null </dev/null & echo $!";
  FILE* p = ::popen(cmd.c_str(), "r");
  int pid = 0;
  ASSERT_EQ(std::fscanf(p, "%d", &pid), 1);
  ::pclose(p);
  EXPECT_TRUE(probe.waitFor("homeport/attic/status", "online"));
  ::kill(pid, SIGKILL);
  EXPECT_TRUE(probe.waitFor("homeport/attic/status", "offline"));
}

}  // namespace
}  // namespace homeport
