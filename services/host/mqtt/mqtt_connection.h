// mqtt_connection: the panel's one connection to the house's broker, through Debian's
// libmosquitto on a network thread of its own — the tries, the last will, the
// reconnects, the retained state published again at each, and the printed lines sent
// in order across an outage. What a message means is for its neighbours:
// inbound_topics reads what comes in, machine_watcher says what goes out.
//
// Implemented features:
//   [x] MQTT 3.1.1, TCP_NODELAY, a user and password; the will P/ID/status offline
//       (QoS 1, retained)
//   [x] mqtts://, the broker's certificate always checked: against the CA file given,
//       else against the system's certificates
//   [x] refused credentials, a TLS handshake that fails: an error at start, said
//       alone; later in the run (new credentials, a new certificate) said once, and
//       tried again
//   [x] nothing the network does holds the program: every try is made without
//       blocking on the network thread, unanswered after 5 s it is given up; the
//       first answer is awaited 5 s at most; the end waits a bounded time whatever
//       the network does (a name server that never answers included)
//   [x] tries again after 0.5, 1, then every 2 s (reconnect_plan); a loss said once,
//       with its reason, when the first try after it fails; back, said once
//   [x] another panel with the same client id: said once, and this one stays off
//       the broker, leaving it to the other
//   [x] at each connect: the subscriptions, P/ID/status online, then every retained
//       topic as it stands (QoS 0); the same again when asked to, after a delay
//       counted on the network thread (Home Assistant's birth message)
//   [x] printed lines at QoS 1, not retained, in order, ten in flight; while the broker
//       is away the newest 10,000 kept (older ones dropped and counted)
//   [x] at the end, a broker that is away is tried at once and every 0.25 s, and the
//       lines still to go are waited for (a bounded time); then offline, and never a
//       try again; offline too when the run stops early. The retained topics stay
//       as they are, the last state, as after a crash
//   [ ] no MQTT v5: Debian's broker (2.0.11) closes a session taken over without its
//       reason code, so a twin is told by the way the connections end (reconnect_plan)
//   [ ] QoS 1 is at least once: a line whose acknowledgement the broker lost in a
//       crash may come twice
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "mqtt_settings.h"
#include "reconnect_plan.h"
#include "topics.h"

struct mosquitto;
struct mosquitto_message;

namespace homeport {

class MqttConnection {
  using Clock = std::chrono::steady_clock;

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

  // Makes the client and starts the network thread, whose first try is awaited 5 s
  // at most. False, with the reason in `error`, when the settings can never work
  // (credentials refused, a TLS handshake that fails); a broker that is not there is
  // only told through the notice, and the connection keeps trying.
  bool open(std::string& error);

  // A retained topic as it stands now: sent at once while connected, and again at
  // each reconnect. Before open() it waits for the first connect.
  void retain(const std::string& topic, std::string payload);
  // One printed line for P/ID/printer.
  void sendLine(std::string text);
  // P/ID/status and every retained topic published again `delay` from now, if the
  // broker is there then (else the next connect sends them anyway). A second ask
  // before that does not put it off. Any thread, the network thread's callbacks too.
  void republishIn(std::chrono::milliseconds delay);

  // The program has ended: the lines still to go are sent, a broker that is away
  // tried again at once for them, waiting at most `most`; then the status set
  // offline, and the connection closed for good.
  void finish(std::chrono::milliseconds most);

  struct Counts {
    bool connected = false;
    bool idTaken = false;          // another panel holds the id: this one stays off
    std::size_t linesWaiting = 0;  // printed, not yet acknowledged by the broker
    std::size_t linesDropped = 0;
  };
  Counts counts() const;

 private:
  struct Line {
    std::string text;
    int mid = 0;  // while handed to the library
  };

  // Shared by the network thread and whoever ends the connection: a thread still
  // inside a try (a name lookup that never ends) when the end has waited long enough
  // is left to finish it alone, and takes the client down with it.
  struct Leash {
    std::mutex mutex;
    bool stop = false;
    bool inTry = false;
    bool abandoned = false;
  };
  // How the first try ended, for open().
  struct StartAnswer {
    enum class Kind { accepted, refused, tlsFailed, unreachable };
    Kind kind = Kind::accepted;
    int refusal = 0;  // Kind::refused: the broker's answer
    std::string why;  // Kind::unreachable
  };

  std::string where() const;
  std::string refusal(int answer) const;
  void say(const std::string& text) const { notice_(text); }

  // The network thread: the tries, the socket looked at, the losses.
  void runNetwork(const std::shared_ptr<Leash>& leash);
  // `refusedWith`: the broker's answer when it refused the connection.
  ReconnectPlan::Delay tryFailed(int rc, int error, std::optional<int> refusedWith = std::nullopt);
  ReconnectPlan::Delay lost(int rc, int error);

  // Network thread, inside the library's loop.
  static void connected(mosquitto* m, void* self, int rc);
  static void disconnected(mosquitto* m, void* self, int rc);
  static void published(mosquitto* m, void* self, int mid);
  static void received(mosquitto* m, void* self, const mosquitto_message* message);

  // With mutex_ held.
  void pumpLines();
  void publishAllRetained();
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
  std::shared_ptr<Leash> leash_;
  std::thread network_;

  mutable std::mutex mutex_;
  // Lines acknowledged, the broker lost, the first answer, the network thread gone.
  std::condition_variable settled_;
  std::condition_variable wake_;  // the network thread, between tries
  ReconnectPlan plan_;            // the network thread's
  bool connected_ = false;
  bool starting_ = true;
  std::optional<StartAnswer> startAnswer_;
  std::optional<int> answer_;  // the broker's answer to the try under way
  std::string lossWhy_;        // why the broker was lost, told if the next try fails
  bool lostSaid_ = false;
  bool refusalSaid_ = false;
  bool tlsSaid_ = false;
  bool idTaken_ = false;
  bool finishing_ = false;  // the end waits for the lines: tries come quick
  bool tryNow_ = false;
  bool ended_ = false;        // no try again; the goodbye leaves by goodbyeBy_
  bool goodbyeOwed_ = false;  // the network thread sends the DISCONNECT, after what is queued
  Clock::time_point goodbyeBy_{};
  bool networkGone_ = false;
  std::map<std::string, std::string> retained_;   // every retained topic as it stands now
  std::optional<Clock::time_point> republishAt_;  // republishIn()'s, for the network thread
  std::deque<Line> lines_;  // printed, not yet acknowledged; the first handed_ are with the library
  std::size_t handed_ = 0;
  bool holdAfterReconnect_ = false;  // the library resends its own first
  std::size_t dropped_ = 0;
};

}  // namespace homeport
