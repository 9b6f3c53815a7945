// mqtt_settings: what the command line says of the house's broker — where it is,
// who this panel is on it, and which of the house's own topics feed the game port —
// read and checked before the run starts, so that a wrong one stops it with a
// clear message.
//
// Implemented features:
//   [x] mqtt://[user@]host[:port] (1883) and mqtts://[user@]host[:port] (8883)
//   [x] IPv6 hosts in brackets: mqtt://[::1]:1883
//   [x] a password in the URL refused: it would show in the process list
//   [x] N=TOPIC[:SCALE:OFFSET], TOPIC#field for a field of a JSON payload
//   [x] topic names checked: no wildcards, nothing empty, UTF-8 text without control
//       characters (what the broker takes), within MQTT's 65,535 bytes
//   [x] whether the picture goes out (--mqtt-screen on|off, read in options.cpp)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace homeport {

struct BrokerAddress {
  bool tls = false;
  std::string user;  // empty: none
  std::string host;
  int port = 1883;
  friend bool operator==(const BrokerAddress&, const BrokerAddress&) = default;
};

// A topic that already exists in the house, read as a game-port axis: the payload
// (or one field of a JSON payload) times `scale` plus `offset`.
struct AxisMapping {
  int axis = 0;
  std::string topic;
  std::string field;  // empty: the whole payload; "a.b" reaches into nested objects
  double scale = 1;
  double offset = 0;
  friend bool operator==(const AxisMapping&, const AxisMapping&) = default;
};

struct MqttSettings {
  BrokerAddress broker;
  std::optional<std::string> caFile;
  std::optional<std::string> password;  // never shown, never logged
  std::string prefix = "homeport";
  std::string id;  // empty: the program's name
  std::vector<AxisMapping> axes;
  std::optional<double> staleSeconds;
  bool discovery = false;
  bool screen = true;  // the picture on P/ID/screen

  // Topics of this panel live under prefix/id/ (topics.h).
  std::string base() const;
};

// Each returns nothing, with the reason in `error`, for a text that cannot be meant.
std::optional<BrokerAddress> parseBrokerUrl(std::string_view url, std::string& error);
std::optional<AxisMapping> parseAxisMapping(std::string_view text, std::string& error);
// Whether `text` may stand in a topic or a client id: UTF-8 without a control
// character or a non-character, as MQTT has it.
bool mqttText(std::string_view text);
// Why a topic path (or with `oneLevel` a level) of our own — the prefix, the id, a
// topic read as an axis — can be no topic: "it holds a wildcard (+ or #)"; nothing
// when it can.
std::optional<std::string> topicProblem(std::string_view topic, bool oneLevel);

// The password: from the file if one is named (its first line), else from
// HOMEPORT_MQTT_PASSWORD; nothing when neither is set. False, with `error`, when the
// file cannot be read.
bool readPassword(const std::optional<std::string>& file, std::optional<std::string>& password, std::string& error);

}  // namespace homeport
