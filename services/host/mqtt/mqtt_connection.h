// mqtt_connection: the panel's one connection to the house's broker, through Debian's
// libmosquitto and its own network thread — the first connect made before the run, the
// last will, the reconnects, the retained state published again at each, and the
// printed lines sent in order across an outage. What a message means is for its
// neighbours: inbound_topics reads what comes in, machine_watcher says what goes out.
//
// Implemented features:
//   [x] MQTT 3.1.1, TCP_NODELAY, a user and password; the will P/ID/status offline
//       (QoS 1, retained)
//   [x] mqtts://, the broker's certificate always checked: against the CA file given,
//       else against the system's certificates
//   [x] refused credentials, a TLS handshake that fails: an error at start
//   [x] a broker away at start or during the run never holds the program up:
//       reconnects with libmosquitto's backoff (after 1, 4, 9, 16, 25 s, then every
//       30 s), said once each way
//   [x] at each connect: the subscriptions, P/ID/status online, then every retained
//       topic as it stands (QoS 0)
//   [x] printed lines at QoS 1, not retained, in order, ten in flight; while the broker
//       is away the newest 10,000 kept (older ones dropped and counted)
//   [x] at the end the lines still to go are waited for (not for a broker that is
//       away), topics taken back, offline; offline too when the run stops early
//   [ ] a TLS handshake that fails later in the run (a broker's new certificate)
//       stops libmosquitto's network thread for good: the run goes on without it
//   [ ] no MQTT v5 properties; QoS 1 is at least once: a line whose
//       acknowledgement the broker lost in a crash may come twice
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mqtt_settings.h"
#include "topics.h"

struct mosquitto;
struct mosquitto_message;

namespace homeport {

class MqttConnection {
 public:
  using Notice = std::function<void(const std::string&)>;
  // On the network thread, for each message on a topic subscribed to; `retained`:
  // the broker kept it from before, and sends it now to a new subscription.
  using Received = std::function<void(const std::string& topic, std::string_view payload, bool retained)>;

  // Lines kept while the broker is away; beyond them the oldest are dropped.
  static constexpr std::size_t kMostLinesKept = 10'000;

  // `subscriptions` are made again at each connect; `changed` is called (with no lock
  // held) whenever what counts() says may have changed.
  MqttConnection(const MqttSettings& settings, const PanelTopics& topics, std::vector<std::string> subscriptions,
                 Received received, Notice notice, std::function<void()> changed);
  ~MqttConnection();
  MqttConnection(const MqttConnection&) = delete;
  MqttConnection& operator=(const MqttConnection&) = delete;

  // Makes the client and its first connection, waiting a few seconds at most for the
  // broker's answer, then starts the network thread. False, with the reason in
  // `error`, when the settings can never work (credentials refused, a TLS handshake
  // that fails); a broker that is not there is only told through the notice, and the
  // connection keeps trying.
  bool open(std::string& error);

  // A retained topic as it stands now: sent at once while connected, and again at
  // each reconnect. Before open() it waits for the first connect.
  void retain(const std::string& topic, std::string payload);
  // One printed line for P/ID/printer.
  void sendLine(std::string text);

  // The program has ended: the lines still to go are sent (waiting at most `most`,
  // and not at all for a broker that is away), each of `takeBack` emptied, the
  // status set offline, and the connection closed.
  void finish(const std::vector<std::string>& takeBack, std::chrono::milliseconds most);

  struct Counts {
    bool connected = false;
    std::size_t linesWaiting = 0;  // printed, not yet acknowledged by the broker
    std::size_t linesDropped = 0;
  };
  Counts counts() const;

 private:
  struct Line {
    std::string text;
    int mid = 0;  // while handed to the library
  };

  std::string where() const;
  void say(const std::string& text) const { notice_(text); }

  // Network thread (and the first connect, before it starts).
  static void connected(mosquitto* m, void* self, int rc);
  static void disconnected(mosquitto* m, void* self, int rc);
  static void published(mosquitto* m, void* self, int mid);
  static void received(mosquitto* m, void* self, const mosquitto_message* message);

  // With mutex_ held.
  void pumpLines();
  void publishRetained(const std::string& topic, const std::string& payload, int qos = 0);

  MqttSettings settings_;
  std::string clientId_;
  std::string statusTopic_;
  std::string printerTopic_;
  std::vector<std::string> subscriptions_;
  Received received_;
  Notice notice_;
  std::function<void()> changed_;
  mosquitto* mosq_ = nullptr;

  mutable std::mutex mutex_;
  std::condition_variable linesGone_;  // lines acknowledged, or the broker lost
  bool connected_ = false;
  bool starting_ = true;
  std::optional<int> startAnswer_;  // the broker's answer to the first connect
  bool lostSaid_ = false;
  bool refusalSaid_ = false;
  bool finishing_ = false;
  std::map<std::string, std::string> retained_;  // every retained topic as it stands now
  std::deque<Line> lines_;  // printed, not yet acknowledged; the first handed_ are with the library
  std::size_t handed_ = 0;
  bool holdAfterReconnect_ = false;  // the library resends its own first
  std::size_t dropped_ = 0;
};

}  // namespace homeport
