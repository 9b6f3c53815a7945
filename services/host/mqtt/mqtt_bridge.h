// mqtt_bridge: the panel on the house's broker, through Debian's libmosquitto and its
// own network thread. Sensor messages come in as the game port's commands, handed
// to the machine at its next input read; what the machine shows (its sensors, its
// lamps, its phase, its printer) goes out as retained topics under prefix/id/.
// Beside the window, the terminal and a script it is one more way in and out; the
// programs know nothing of it. A run fed from the broker is not repeatable: what it
// does depends on when each message arrived.
//
// Implemented features:
//   [x] P/ID/axis/N/set (0-255 or none), P/ID/button/B/set (down/up, ON/OFF, 1/0)
//   [x] the house's own topics as axes: TOPIC[#field][:SCALE:OFFSET]; out of range
//       clamped and counted; not a number: ignored, said once per topic
//   [x] --mqtt-stale: an axis whose topic said nothing that long reads as disconnected
//   [x] out, retained, on change: P/ID/axis/N, P/ID/button/B, P/ID/lamp/<name>,
//       P/ID/phase (+ /minutes_left), P/ID/printer/state; P/ID/status with a will
//   [x] every printed line on P/ID/printer (QoS 1, not retained, without CR LF), in
//       order, kept while the broker is away (the newest 10,000; older ones dropped
//       and counted)
//   [x] Home Assistant discovery, taken back at a normal end
//   [x] a broker away at start or during the run never holds the program up:
//       reconnects with libmosquitto's backoff (after 1, 4, 9, 16, 25 s, then every
//       30 s), said once each way, and the retained state published again
//   [x] refused credentials, a TLS handshake that fails: an error at start
//   [ ] a TLS handshake that fails later in the run (a broker's new certificate)
//       stops libmosquitto's network thread for good: the run goes on without it
//   [ ] no MQTT v5 properties; QoS 1 is at least once: a line whose
//       acknowledgement the broker lost in a crash may come twice
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "events/command_queue.h"
#include "host.h"
#include "mqtt_settings.h"
#include "program.h"
#include "topics.h"

struct mosquitto;
struct mosquitto_message;

namespace homeport {

class Machine;

class MqttBridge final : public EventSource {
 public:
  // What the bridge reports of: the program's name and version, and its wiring.
  struct Subject {
    std::string program;
    std::string version;
    Wiring wiring;
    bool printer = true;  // whether the machine has a printer port
  };
  using Notice = std::function<void(const std::string&)>;

  // Lines kept while the broker is away; beyond them the oldest are dropped.
  static constexpr std::size_t kMostLinesKept = 10'000;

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
  void attach(Host& host, Machine& machine);

  // The program has ended: the printed lines still to go are sent (waiting at most
  // `most`, and not at all for a broker that is away), the status set offline and,
  // at a normal end, the discovery configs taken back.
  void finish(bool normalEnd, std::chrono::milliseconds most = std::chrono::seconds(3));

  // Called on the network thread for each sensor message, for a host that sleeps.
  void onMessage(std::function<void()> wake) { queue_.onPush(std::move(wake)); }

  struct State {
    bool connected = false;
    std::size_t linesWaiting = 0;  // printed, not yet acknowledged by the broker
    std::size_t linesDropped = 0;
    std::size_t clamped = 0;   // sensor values outside 0-255
    std::size_t messages = 0;  // sensor messages queued for the machine
  };
  State state() const;
  // A few words for a status line or a panel: "mqtt: connected", ...
  std::string statusText() const;
  // Waits (in real time) until `done` holds of the state, at most `most`; for tests.
  bool waitFor(const std::function<bool(const State&)>& done, std::chrono::milliseconds most) const;

 private:
  using SteadyClock = std::chrono::steady_clock;
  struct Line {
    std::string text;
    int mid = 0;  // while handed to the library
  };

  MqttBridge(const MqttSettings& settings, Subject subject, Notice notice);
  std::string where() const;
  void say(const std::string& text) const { notice_(text); }

  // Network thread.
  static void connected(mosquitto* m, void* self, int rc);
  static void disconnected(mosquitto* m, void* self, int rc);
  static void published(mosquitto* m, void* self, int mid);
  static void received(mosquitto* m, void* self, const mosquitto_message* message);
  void takeSensor(const std::string& topic, std::string_view payload);
  void faultOnce(const std::string& topic, const std::string& why);

  // Machine thread.
  void observe(Machine& machine);
  void publishState(const std::string& topic, const std::string& payload);
  void printerByte(std::uint8_t byte);
  void expireStale(Machine& machine);

  // With mutex_ held.
  void pumpLines();
  void publishRetained(const std::string& topic, const std::string& payload, int qos = 0);

  MqttSettings settings_;
  std::optional<PanelTopics> topics_;  // once the id is known
  Subject subject_;
  Notice notice_;
  mosquitto* mosq_ = nullptr;
  CommandQueue queue_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool connected_ = false;
  bool starting_ = true;
  std::optional<int> startAnswer_;  // the broker's answer to the first connect
  bool lostSaid_ = false;
  bool finishing_ = false;
  std::map<std::string, std::string> retained_;  // every retained topic as it stands now
  std::deque<Line> lines_;  // printed, not yet acknowledged; the first handed_ are with the library
  std::size_t handed_ = 0;
  bool holdAfterReconnect_ = false;  // the library resends its own first
  std::size_t dropped_ = 0;
  std::size_t clamped_ = 0;
  std::size_t messages_ = 0;
  std::set<std::string> faultsSaid_;
  std::set<std::string> clampSaid_;
  bool refusalSaid_ = false;
  std::vector<std::string> discoveryTopics_;
  std::string printerTopic_;
  std::string statusTopic_;
  std::array<std::optional<SteadyClock::time_point>, 4> lastHeard_{};
  std::array<bool, 4> staleApplied_{};

  // The machine's thread only: what was last published of each watched topic.
  struct Watched {
    std::string topic;
    std::string value;
    bool known = false;
  };
  std::vector<Watched> watched_;  // axes 0-3, buttons 4-7, the printer's state, lamps, phase
  std::size_t firstLamp_ = 0;
  std::size_t phaseSlot_ = 0;
  bool phaseDirty_ = false;
  std::string lineSoFar_;
  std::optional<std::uint64_t> screenSeen_;
  SteadyClock::time_point phaseReadAt_{};
};

}  // namespace homeport
