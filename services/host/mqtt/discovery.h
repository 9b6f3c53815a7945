// discovery: the configs by which Home Assistant finds a panel on the broker — one
// device per panel, and on it a binary sensor per lamp and per wired button, a
// sensor per wired axis with its unit, and a sensor for the last printed line, all
// with the panel's availability topic. Pure text, so that it is tested as such.
//
// Implemented features:
//   [x] homeassistant/<component>/<node>/<object>/config, retained
//   [x] name, unique_id, state_topic, availability, device, origin in each
//   [x] a node id for each panel, distinct for distinct panels: a plain prefix/id
//       as it stands, any other with a hash of it
//   [x] units from the program's wiring; °F as a temperature
//   [x] "none" (nothing connected) shown as unknown, not as a number
//   [x] the same topics with empty payloads to remove them
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "topics.h"

namespace homeport {

struct DiscoverySubject {
  std::string base;     // prefix/id: the panel's topics
  std::string program;  // "homepanel"
  std::string version;
  struct Axis {
    int number = 0;
    std::string name;  // "inside temp F"
    std::string unit;  // "°F"
  };
  struct Button {
    std::string topicName;  // "A1"
    std::string name;       // "garage door"
  };
  std::vector<Axis> axes;
  std::vector<Button> buttons;
  std::vector<std::string> lamps;  // topic names: "attic_fan"
  bool printer = true;
};

struct DiscoveryConfig {
  std::string topic;
  std::string payload;  // JSON
};

std::vector<DiscoveryConfig> discoveryConfigs(const DiscoverySubject& subject);

// The panel's node id, the first part of each of its unique ids: "homeport_hall" for
// homeport/hall.
std::string discoveryNode(std::string_view base);

}  // namespace homeport
