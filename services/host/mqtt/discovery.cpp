#include "discovery.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>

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

// FNV-1a: the same on every machine and in every build, as a unique id must stay.
std::string hashOf(std::string_view text) {
  std::uint32_t h = 2166136261U;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619U;
  }
  char out[9];
  std::snprintf(out, sizeof out, "%08x", h);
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
