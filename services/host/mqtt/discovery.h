// discovery: the configs by which Home Assistant finds a panel on the broker — one
// device per panel, named by its id, and on it what the program shows (a binary
// sensor per lamp, per wired button and per state it shows in words, a sensor per
// wired axis, the phase of its day), what sets it (a number per wired axis, a switch
// per wired button and a button that taps a momentary one, a select for the printer's
// state), the printer's last line and each line as an event, and the picture; all
// with the panel's availability topic. Pure text, so that it is tested as such.
//
// Implemented features:
//   [x] homeassistant/<component>/<node>/<object>/config, one config an entity,
//       retained
//   [x] name, has_entity_name, unique_id, availability, device, origin in each; each
//       name short, without units or the device's name, none twice on a device
//   [x] a node id for each panel, distinct for distinct panels: a plain prefix/id
//       as it stands, any other with a hash of it
//   [x] device classes from the program's wiring; °F and °C as a temperature
//   [x] "none" (nothing connected) shown as unknown, not as a number
//   [x] expire_after on the axes' sensors, for a panel that reads silent sensors as
//       disconnected
//   [x] the printer's entities only for a program that prints, on a machine with a
//       printer port
//   [x] the same topics with empty payloads to remove them (--mqtt-forget)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "topics.h"

namespace homeport {

struct DiscoverySubject {
  std::string base;     // prefix/id: the panel's topics
  std::string id;       // "hall": the device's name
  std::string program;  // "homepanel"
  std::string version;
  struct Axis {
    int number = 0;
    std::string name;  // "inside temperature"
    std::string unit;  // "°F"
  };
  struct Button {
    std::string topicName;   // "A1"
    std::string name;        // "garage door button"
    std::string kind;        // a binary sensor's device class: "moving"
    bool momentary = false;  // tapped, not held
  };
  // A lamp, or a state the program shows in words.
  struct Shown {
    std::string level;  // "attic_fan", "cat"
    std::string name;   // "attic fan"
    std::string kind;   // "running"
    std::string on = "ON";
    std::string off = "OFF";
  };
  std::vector<Axis> axes;
  std::vector<Button> buttons;
  std::vector<Shown> lamps;
  std::vector<Shown> states;
  std::vector<std::string> phases;  // the phase's payloads; empty: no phase shown
  bool printer = false;             // a program that prints, on a machine with a printer port
  bool picture = true;
  std::optional<int> expireAfter;  // seconds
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
