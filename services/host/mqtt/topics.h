// topics: the panel's topic tree on the house's broker, spelled here and nowhere else
// — every topic the bridge publishes or listens to under prefix/id/, and the topics of
// Home Assistant's discovery configs — and an incoming topic read back into what it
// sets. Pure text, so that the whole tree is tested as a table.
//
// Implemented features:
//   [x] out: P/ID/status, P/ID/axis/N, P/ID/button/B, P/ID/lamp/<name>, P/ID/phase,
//       P/ID/phase/minutes_left, P/ID/printer (each printed line), P/ID/printer/state,
//       a state a program shows in words (P/ID/cat, P/ID/freeze_alarm), P/ID/screen
//   [x] in: P/ID/axis/N/set, P/ID/button/B/set and the two filters that take them;
//       P/ID/printer/state/set
//   [x] an incoming topic read back: axis 0-3, a button, the printer's state, or a
//       button topic whose name is none of A1, A2, B1, B2 (told to the sender);
//       anything else is not the panel's
//   [x] homeassistant/<component>/<node>/<object>/config, homeassistant/status
//   [x] the bound on a prefix/id whose every topic stays within MQTT's 65,535 bytes
//   [x] whether a topic is the panel's own (its base or below), which it may not read
//       back as a sensor
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "gameport.h"

namespace homeport {

// Home Assistant's default discovery prefix.
inline constexpr std::string_view kDiscoveryPrefix = "homeassistant";

// The longest topic MQTT can carry, in bytes.
inline constexpr std::size_t kLongestTopic = 65'535;
// The longest prefix/id: every topic of the panel is its base and a few levels below
// it, or a discovery config named after it (with a hash at most), well within 128
// bytes more.
inline constexpr std::size_t kLongestBase = kLongestTopic - 128;

// "atticFan" as a topic level: "attic_fan".
std::string snakeCase(std::string_view houseName);

// What an incoming topic of the panel's own sets.
struct SetTopic {
  enum class Kind { axis, button, unknownButton, printerState };
  Kind kind = Kind::axis;
  int axis = 0;                // Kind::axis: 0-3
  Button button = Button::a1;  // Kind::button
  friend bool operator==(const SetTopic&, const SetTopic&) = default;
};

class PanelTopics {
 public:
  // The topics of the panel `id` under `prefix` (which may have levels of its own).
  PanelTopics(std::string_view prefix, std::string_view id);
  // The same, from the prefix/id already joined.
  static PanelTopics at(std::string base);

  const std::string& base() const { return base_; }  // prefix/id
  // Whether `topic` is one of the panel's own: its base or any topic below it.
  bool holds(std::string_view topic) const;

  std::string status() const;
  std::string axis(int axis) const;
  std::string button(Button button) const;
  std::string button(std::string_view name) const;  // "A1"
  std::string lamp(std::string_view level) const;   // level: the lamp's name snake-cased
  std::string phase() const;
  std::string minutesLeft() const;
  std::string printer() const;  // each printed line
  std::string printerState() const;
  // A state the program shows in words, by its level ("cat", "freeze_alarm").
  std::string shown(std::string_view level) const;
  std::string screen() const;  // the picture as a PNG

  std::string axisSet(int axis) const;
  std::string buttonSet(Button button) const;
  std::string printerStateSet() const;
  // The filters that take every axis and every button topic above.
  std::string axisSetFilter() const;
  std::string buttonSetFilter() const;

  // What an incoming topic sets; nothing for a topic that is not one of the panel's
  // axis, button or printer state topics (another panel's, a wrong axis, a level too
  // many).
  std::optional<SetTopic> parseSet(std::string_view topic) const;

 private:
  explicit PanelTopics(std::string base) : base_(std::move(base)) {}
  std::string under(std::string_view rest) const;

  std::string base_;
};

// homeassistant/status: where Home Assistant says "online" as it starts.
std::string discoveryStatusTopic();

// homeassistant/<component>/<node>/<object>/config.
std::string discoveryTopic(std::string_view component, std::string_view node, std::string_view object);

}  // namespace homeport
