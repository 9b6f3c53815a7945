// mqtt_bridge: the panel on the house's broker, beside any host. Sensor messages come
// in as the machine's events, handed to it at its next input read; what the machine
// shows (its sensors, its lamps, its phase and states, its picture, its printer) goes
// out as retained topics under prefix/id/. Beside the window, the terminal and a
// script it is one more way in and out; the programs know nothing of it. A run fed
// from the broker is not repeatable: what it does depends on when each message
// arrived.
//
// The bridge only owns and wires its three rooms: mqtt_connection (libmosquitto, its
// network thread, the will and the reconnects, paced by reconnect_plan and told in
// connection_notices' words), inbound_topics (a message made an event on a command
// queue) and machine_watcher (what the machine shows, out); the topic tree is
// spelled in topics.h.
//
// Implemented features:
//   [x] in: P/ID/axis/N/set, P/ID/button/B/set (a tap too), P/ID/printer/state/set and
//       the house's own topics as axes (inbound_topics); bounded: long payloads,
//       retained commands and unknown button names ignored, the messages waiting for
//       the machine at most 10,000
//   [x] out, retained, on change: P/ID/axis/N, P/ID/button/B, P/ID/lamp/<name>,
//       P/ID/phase (+ /minutes_left), P/ID/cat, P/ID/freeze_alarm, P/ID/printer/state,
//       P/ID/screen (machine_watcher); P/ID/status with a will (mqtt_connection)
//   [x] every printed line on P/ID/printer (QoS 1, not retained, without CR LF), in
//       order, kept while the broker is away (the newest 10,000; older ones dropped
//       and counted)
//   [x] Home Assistant discovery (discovery): entities for what the program shows and
//       controls for what it is wired to, left in place at the end: the device stays,
//       unavailable while the panel is off (--mqtt-forget removes it: forget.h)
//   [x] Home Assistant's birth message (homeassistant/status online): every config
//       and the state again, after a short random wait (birth_message)
//   [x] --mqtt-stale: the axes' sensors expire in Home Assistant as they do here, and
//       an axis heard again is sent again, its value changed or not
//   [x] a broker away at start or during the run never holds the program up, nor
//       its end; the lines printed meanwhile sent when it is back, at the end too
//   [x] refused credentials, a TLS handshake that fails: an error at start; later
//       in the run said once and tried again
//   [x] another panel with the same id: said once, and this one stays off the broker
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "birth_message.h"
#include "discovery.h"
#include "host.h"
#include "inbound_topics.h"
#include "live/live_libraries.h"
#include "machine_watcher.h"
#include "mqtt_connection.h"
#include "mqtt_settings.h"
#include "program.h"
#include "topics.h"

namespace homeport {

class Machine;

class MqttBridge final : public BrokerLink {
 public:
  using Subject = BridgeSubject;
  using Notice = std::function<void(const std::string&)>;

  // Lines kept while the broker is away; beyond them the oldest are dropped.
  static constexpr std::size_t kMostLinesKept = MqttConnection::kMostLinesKept;

  // Connects, waiting a few seconds at most for the broker's answer. nullptr, with
  // the reason in `error`, when the settings can never work (credentials refused, a
  // TLS handshake that fails); a broker that is not there is only told through
  // `notice`, and the bridge keeps trying.
  static std::unique_ptr<MqttBridge> start(const MqttSettings& settings, Subject subject, std::string& error,
                                           Notice notice);
  ~MqttBridge() override;
  MqttBridge(const MqttBridge&) = delete;
  MqttBridge& operator=(const MqttBridge&) = delete;

  // On the machine's thread at each input read: the sensors heard from the broker,
  // then what the machine shows now, out to the broker.
  void deliverDue(Machine& machine) override;

  // Puts the bridge beside the host's own events, and listens to the printer.
  void attach(Host& host, Machine& machine) override;

  // Every discovery config the panel announces for `subject` with these settings'
  // prefix and id (discovery on or not).
  static std::vector<DiscoveryConfig> discoveryConfigsOf(const MqttSettings& settings, const Subject& subject);

  // The program has ended: the printed lines still to go are sent (a broker that is
  // away tried again at once, waiting at most `most`) and the status set offline;
  // never a connection again. The configs and the last state stay retained, as after
  // a crash: Home Assistant shows the device unavailable, not gone.
  void finish(std::chrono::milliseconds most = kFinishWait) override;

  // Called on the network thread for each sensor message, for a host that sleeps.
  void onMessage(std::function<void()> wake) { inbound_.onMessage(std::move(wake)); }

  struct State {
    bool connected = false;
    bool idTaken = false;          // another panel holds the id: this one stays off the broker
    std::size_t linesWaiting = 0;  // printed, not yet acknowledged by the broker
    std::size_t linesDropped = 0;
    std::size_t clamped = 0;          // sensor values outside 0-255
    std::size_t messages = 0;         // sensor messages queued for the machine
    std::size_t messagesDropped = 0;  // the oldest of those, from a queue the machine did not take
  };
  State state() const;
  // A few words for a status line or a panel: "mqtt: connected", ...
  std::string statusText() const override;
  // Waits (in real time) until `done` holds of the state, at most `most`; for tests.
  bool waitFor(const std::function<bool(const State&)>& done, std::chrono::milliseconds most) const;

 private:
  MqttBridge(const MqttSettings& settings, Subject subject, Notice notice);
  // Wakes waitFor; called by the rooms with none of their locks held.
  void changed() const;

  MqttSettings settings_;
  Subject subject_;
  PanelTopics topics_;
  Notice notice_;
  BirthMessage birth_;  // the network thread's
  mutable std::mutex waitMutex_;
  mutable std::condition_variable changed_;
  // Declared in this order so that the connection, whose network thread calls into
  // the inbound topics, stops first.
  InboundTopics inbound_;
  MqttConnection connection_;
  MachineWatcher watcher_;
};

}  // namespace homeport
