#include "discovery.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace homeport {

namespace {

// Home Assistant takes only [a-zA-Z0-9_-] in a node or object id.
std::string idOf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    out += (std::isalnum(u) || c == '-' || c == '_') ? c : '_';
  }
  return out;
}

std::string wordsOf(std::string_view topicName) {
  std::string out(topicName);
  for (char& c : out) {
    if (c == '_') c = ' ';
  }
  return out;
}

}  // namespace

std::vector<DiscoveryConfig> discoveryConfigs(const DiscoverySubject& s) {
  using nlohmann::json;
  const PanelTopics topics = PanelTopics::at(s.base);
  const std::string node = idOf(s.base);
  const json device = {
      {"identifiers", json::array({node})},
      {"name", s.program + " (" + s.base + ")"},
      {"manufacturer", "homeport"},
      {"model", s.program},
      {"sw_version", s.version},
  };
  const json origin = {{"name", "homeport"}, {"sw_version", s.version}};
  std::vector<DiscoveryConfig> out;
  auto add = [&](std::string_view component, const std::string& object, json config) {
    config["unique_id"] = node + "_" + object;
    config["availability_topic"] = topics.status();
    config["payload_available"] = "online";
    config["payload_not_available"] = "offline";
    config["device"] = device;
    config["origin"] = origin;
    out.push_back({discoveryTopic(component, node, object), config.dump()});
  };
  for (const std::string& lamp : s.lamps) {
    add("binary_sensor", "lamp_" + idOf(lamp),
        {{"name", wordsOf(lamp)}, {"state_topic", topics.lamp(lamp)}, {"payload_on", "ON"}, {"payload_off", "OFF"}});
  }
  for (const auto& b : s.buttons) {
    add("binary_sensor", "button_" + idOf(b.topicName),
        {{"name", b.name}, {"state_topic", topics.button(b.topicName)}, {"payload_on", "down"}, {"payload_off", "up"}});
  }
  for (const auto& a : s.axes) {
    json config = {{"name", a.name},
                   {"state_topic", topics.axis(a.number)},
                   // "none" is a sensor with nothing connected: unknown to the house.
                   {"value_template", "{{ 'None' if value == 'none' else value }}"},
                   {"state_class", "measurement"}};
    if (!a.unit.empty()) config["unit_of_measurement"] = a.unit;
    if (a.unit == "°F" || a.unit == "°C") config["device_class"] = "temperature";
    add("sensor", "axis_" + std::to_string(a.number), std::move(config));
  }
  if (s.printer) {
    add("sensor", "printer",
        {{"name", "last printed line"}, {"state_topic", topics.printer()}, {"icon", "mdi:printer"}});
  }
  return out;
}

}  // namespace homeport
