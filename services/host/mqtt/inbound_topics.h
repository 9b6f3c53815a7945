// inbound_topics: what the house says to the panel. A message on one of the panel's
// own topics or on one of the house's topics read as an axis becomes one of the
// machine's events (events/commands.h) on a command queue, carried out at the
// machine's next input read like a console line or a script's; an axis whose topic
// has gone silent is handed over the same way, as nothing connected.
//
// Implemented features:
//   [x] P/ID/axis/N/set (0-255 or none), P/ID/button/B/set (down/up, ON/OFF, 1/0,
//       tap), P/ID/printer/state/set (ready, offline, fault, paper-out); any other
//       payload ignored, said once per topic
//   [x] the house's own topics as axes: TOPIC[#field][:SCALE:OFFSET]; out of range
//       clamped and counted; not a number: ignored, said once per topic
//   [x] a payload over kLongestPayload ignored before it is read, said once per topic
//   [x] a retained message on a set topic ignored, said once per topic with the way
//       to clear it: a command is not state, and would be carried out again at
//       every reconnect
//   [x] a button name that is none of the four ignored, said once in all and not
//       remembered, so that a sender of endless names costs nothing
//   [x] the messages waiting for the machine bounded (CommandQueue::kMostWaiting):
//       the network thread never waits, so the oldest are dropped and counted, said
//       once
//   [x] --mqtt-stale: an axis whose topic said nothing that long reads as disconnected,
//       ahead of the messages of that same read so that one heard meanwhile wins
//   [x] a callback on each message queued, for a host that sleeps
//   [ ] no time of its own: a message takes effect when the machine next reads input
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "events/command_queue.h"
#include "mqtt_settings.h"
#include "sensor_payload.h"
#include "topics.h"

namespace homeport {

class Machine;

class InboundTopics {
 public:
  using Notice = std::function<void(const std::string&)>;

  // The longest payload read: a sensor says a few dozen bytes.
  static constexpr std::size_t kLongestPayload = 64 * 1024;

  // `changed` is called (with no lock held) whenever what counts() says has changed.
  InboundTopics(const MqttSettings& settings, const PanelTopics& topics, Notice notice, std::function<void()> changed);

  // What the connection subscribes to at each connect, in this order.
  std::vector<std::string> subscriptions() const;

  // On the network thread, for each message; `retained`: kept by the broker from
  // before, rather than sent now.
  void take(const std::string& topic, std::string_view payload, bool retained = false);
  // Called on the network thread after each message queued.
  void onMessage(std::function<void()> wake) { queue_.onPush(std::move(wake)); }

  // On the machine's thread at each input read: the axes gone silent, then the
  // messages queued, carried out on the machine.
  void deliverDue(Machine& machine);

  struct Counts {
    std::size_t clamped = 0;   // sensor values outside 0-255
    std::size_t messages = 0;  // sensor messages queued for the machine
    std::size_t dropped = 0;   // the oldest of those, dropped from a full queue
  };
  Counts counts() const;
  // How many messages each axis has had from the broker, for a watcher that tells
  // the house it is still heard from even when its value stays.
  std::array<std::size_t, 4> heard() const;

 private:
  using SteadyClock = std::chrono::steady_clock;

  // What a topic's notice is about: each is said once for each topic.
  enum class Fault { payload, tooLong, retained };

  void say(const std::string& text) const { notice_(text); }
  void takeAxis(const std::string& topic, int axis, const AxisPayload& payload);
  void queued(EventAction action);
  void faultOnce(const std::string& topic, Fault fault, const std::string& why);
  void unknownButton(const std::string& topic);
  void silenceStale();

  PanelTopics topics_;
  BrokerAddress broker_;  // for the way to clear a retained command
  std::vector<AxisMapping> axes_;
  std::optional<double> staleSeconds_;
  Notice notice_;
  std::function<void()> changed_;
  CommandQueue queue_;     // the broker's messages, in the order they came
  CommandQueue silenced_;  // the machine's thread only: axes gone silent at this read

  mutable std::mutex mutex_;
  std::size_t clamped_ = 0;
  std::size_t messages_ = 0;
  // Keyed only by the panel's own set topics and the mapped ones, a bounded few.
  std::set<std::pair<Fault, std::string>> faultsSaid_;
  std::set<std::string> clampSaid_;
  bool unknownButtonSaid_ = false;
  std::array<std::optional<SteadyClock::time_point>, 4> lastHeard_{};
  std::array<bool, 4> staleApplied_{};
  std::array<std::size_t, 4> heard_{};
};

}  // namespace homeport
