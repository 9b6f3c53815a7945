#include "discovery.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "events/grammar.h"
#include "fnv_hash.h"

namespace homeport {

namespace {

bool idCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Home Assistant takes only [a-zA-Z0-9_-] in a node or object id.
std::string idOf(std::string_view text) {
  std::string out;
  for (const char c : text) out += idCharacter(c) ? c : '_';
  return out;
}

// The same on every machine and in every build, as a unique id must stay.
std::string hashOf(std::string_view text) {
  char out[9];
  std::snprintf(out, sizeof out, "%08x", fnv1a(text));
  return out;
}

}  // namespace

// A prefix of one level without '_' and an id of letters, digits, '-' and '_' read
// back from "prefix_id" at its first '_', so that no two of them meet; such a node is
// the panel's topics as they stand, as it always was. Any other base (a prefix of
// several levels or with a '_', a byte Home Assistant does not take) keeps what it
// can of itself and adds a hash of the whole, so that "é" and "ü", or "a/b_c" and
// "a/b/c", stay apart.
std::string discoveryNode(std::string_view base) {
  const auto slash = base.find('/');
  const std::string_view prefix = base.substr(0, slash);
  const std::string_view id = slash == std::string_view::npos ? std::string_view{} : base.substr(slash + 1);
  const bool plain = !prefix.empty() && !id.empty() &&
                     std::all_of(prefix.begin(), prefix.end(), [](char c) { return idCharacter(c) && c != '_'; }) &&
                     std::all_of(id.begin(), id.end(), idCharacter);
  return plain ? idOf(base) : idOf(base) + "_" + hashOf(base);
}

std::vector<DiscoveryConfig> discoveryConfigs(const DiscoverySubject& s) {
  using nlohmann::json;
  const PanelTopics topics = PanelTopics::at(s.base);
  const std::string node = discoveryNode(s.base);
  const json device = {
      {"identifiers", json::array({node})},
      {"name", s.id},
      {"manufacturer", "homeport"},
      {"model", s.program},
      {"sw_version", s.version},
  };
  // The project has no web page for a support_url.
  const json origin = {{"name", "homeport"}, {"sw_version", s.version}};
  std::vector<DiscoveryConfig> out;
  auto add = [&](std::string_view component, const std::string& object, std::string name, json config) {
    config["name"] = std::move(name);
    // Home Assistant assumes it for MQTT entities since 2024, older releases do not:
    // the entity is then "<device> <name>".
    config["has_entity_name"] = true;
    config["unique_id"] = node + "_" + object;
    config["availability_topic"] = topics.status();
    config["payload_available"] = "online";
    config["payload_not_available"] = "offline";
    config["device"] = device;
    config["origin"] = origin;
    out.push_back({discoveryTopic(component, node, object), config.dump()});
  };
  auto binarySensor = [&](const std::string& object, const DiscoverySubject::Shown& shown, const std::string& topic) {
    json config = {{"state_topic", topic}, {"payload_on", shown.on}, {"payload_off", shown.off}};
    if (!shown.kind.empty()) config["device_class"] = shown.kind;
    add("binary_sensor", object, shown.name, std::move(config));
  };

  for (const auto& lamp : s.lamps) binarySensor("lamp_" + idOf(lamp.level), lamp, topics.lamp(lamp.level));
  for (const auto& state : s.states) binarySensor("state_" + idOf(state.level), state, topics.shown(state.level));
  for (const auto& b : s.buttons) {
    const std::string object = "button_" + idOf(b.topicName);
    const std::string state = topics.button(b.topicName);
    const std::string set = topics.buttonSet(buttonNamed(b.topicName).value_or(Button::a1));
    binarySensor(object, {b.topicName, b.name, b.kind, "down", "up"}, state);
    // What the bridge takes on the set topic, and publishes on the state topic.
    add("switch", object + "_hold", "hold " + b.name,
        {{"command_topic", set}, {"state_topic", state}, {"payload_on", "down"}, {"payload_off", "up"}});
    if (b.momentary) {
      add("button", object + "_tap", "tap " + b.name, {{"command_topic", set}, {"payload_press", "tap"}});
    }
  }
  for (const auto& a : s.axes) {
    const std::string object = "axis_" + std::to_string(a.number);
    json sensor = {{"state_topic", topics.axis(a.number)},
                   // "none" is a sensor with nothing connected: "None" is unknown to the house.
                   {"value_template", "{{ 'None' if value == 'none' else value }}"},
                   {"state_class", "measurement"}};
    json number = {{"command_topic", topics.axisSet(a.number)},
                   {"state_topic", topics.axis(a.number)},
                   {"payload_reset", "none"},
                   {"min", 0},
                   {"max", 255},
                   {"step", 1},
                   {"mode", "box"}};
    if (!a.unit.empty()) {
      sensor["unit_of_measurement"] = a.unit;
      number["unit_of_measurement"] = a.unit;
    }
    if (a.unit == "°F" || a.unit == "°C") sensor["device_class"] = "temperature";
    if (s.expireAfter) sensor["expire_after"] = *s.expireAfter;
    add("sensor", object, a.name, std::move(sensor));
    add("number", object + "_set", "set " + a.name, std::move(number));
  }
  if (!s.phases.empty()) {
    add("sensor", "phase", "phase of the day",
        {{"state_topic", topics.phase()}, {"device_class", "enum"}, {"options", s.phases}});
    add("sensor", "phase_minutes_left", "minutes left",
        {{"state_topic", topics.minutesLeft()},
         {"unit_of_measurement", "min"},
         {"device_class", "duration"},
         {"state_class", "measurement"}});
  }
  if (s.printer) {
    json printerStates = json::array();
    for (const PrinterState state :
         {PrinterState::ready, PrinterState::offline, PrinterState::fault, PrinterState::paperOut}) {
      printerStates.push_back(printerStateName(state));
    }
    add("sensor", "printer", "last printed line", {{"state_topic", topics.printer()}, {"icon", "mdi:printer"}});
    // Each line as it comes, made the event's JSON by Home Assistant itself, so that
    // the lines go out once, in order, as they always have.
    add("event", "printer_line", "printed line",
        {{"state_topic", topics.printer()},
         {"event_types", json::array({"printed"})},
         {"value_template", R"({{ {"event_type": "printed", "line": value} | to_json }})"},
         {"icon", "mdi:printer"}});
    add("select", "printer_state", "printer state",
        {{"command_topic", topics.printerStateSet()},
         {"state_topic", topics.printerState()},
         {"options", printerStates},
         {"icon", "mdi:printer-settings"}});
  }
  if (s.picture) {
    add("image", "screen", "screen", {{"image_topic", topics.screen()}, {"content_type", "image/png"}});
  }
  return out;
}

}  // namespace homeport
