#include "forget.h"

#include <mosquitto.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <set>

#include "broker_client.h"
#include "connection_notices.h"
#include "discovery.h"
#include "topics.h"

namespace homeport {

namespace {

namespace notices = connection_notices;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kKeepAliveSeconds = 15;
constexpr auto kAnswerWait = 5s;
// The broker sends what it retains as it takes a subscription; once it has said
// nothing new for this long, it has sent it all.
constexpr auto kQuiet = 1s;
// The longest any step waits, however busy the broker.
constexpr auto kMostWait = 10s;

struct Heard {
  std::optional<int> answer;  // to the connect
  int subscribed = 0;
  std::set<std::string> retained;  // topics with a retained payload
  std::string status;              // the panel's retained status
  std::string statusTopic;
  std::set<int> unacknowledged;
  Clock::time_point lastHeard{};
};

class Client {
 public:
  explicit Client(Heard& heard) : heard_(heard) {
    startMqttLibrary();
    // No id of its own: the broker names it, and a running panel keeps its session.
    mosq_ = mosquitto_new(nullptr, true, &heard_);
  }
  ~Client() {
    if (mosq_ != nullptr) mosquitto_destroy(mosq_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  mosquitto* get() const { return mosq_; }
  int lastRc() const { return lastRc_; }

  // Runs the library's loop until `done`, for `most` at most; false with `error`
  // when the connection ends or time is up.
  bool loopUntil(const std::function<bool()>& done, Clock::duration most, const std::string& what, std::string& error) {
    const auto until = Clock::now() + most;
    while (!done()) {
      const int rc = mosquitto_loop(mosq_, 100, 1);
      lastRc_ = rc;
      // A refused connect ends the loop with the answer already heard.
      if (rc != MOSQ_ERR_SUCCESS && done()) return true;
      if (rc != MOSQ_ERR_SUCCESS) {
        error = what + ": " + notices::whyEnded(rc, errno);
        return false;
      }
      if (Clock::now() >= until) {
        error = what + ": no answer in " + std::to_string(std::chrono::ceil<std::chrono::seconds>(most).count()) + " s";
        return false;
      }
    }
    return true;
  }

 private:
  Heard& heard_;
  mosquitto* mosq_ = nullptr;
  int lastRc_ = MOSQ_ERR_SUCCESS;
};

// What the visit listens for: the answer to its connect, its subscriptions, what the
// broker retains, and the acknowledgement of each emptying.
void listen(mosquitto* m) {
  mosquitto_connect_callback_set(m, [](mosquitto*, void* self, int rc) { static_cast<Heard*>(self)->answer = rc; });
  mosquitto_subscribe_callback_set(m, [](mosquitto*, void* self, int, int, const int*) {
    auto& h = *static_cast<Heard*>(self);
    ++h.subscribed;
    h.lastHeard = Clock::now();
  });
  mosquitto_message_callback_set(m, [](mosquitto*, void* self, const mosquitto_message* message) {
    auto& h = *static_cast<Heard*>(self);
    // Only what the broker kept; the emptyings coming back are not.
    if (!message->retain || message->topic == nullptr || message->payloadlen == 0) return;
    h.retained.insert(message->topic);
    if (message->topic == h.statusTopic) {
      h.status.assign(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen));
    }
    h.lastHeard = Clock::now();
  });
  mosquitto_publish_callback_set(
      m, [](mosquitto*, void* self, int mid) { static_cast<Heard*>(self)->unacknowledged.erase(mid); });
}

}  // namespace

bool forgetPanel(const MqttSettings& settings, const std::vector<std::string>& configTopics, Forgotten& forgotten,
                 std::string& error) {
  const PanelTopics topics(settings.prefix, settings.id);
  const std::string at = brokerPlace(settings.broker);
  Heard heard;
  heard.statusTopic = topics.status();
  Client client(heard);
  mosquitto* const m = client.get();
  if (m == nullptr) {
    error = std::string("cannot make an MQTT client: ") + std::strerror(errno);
    return false;
  }
  if (!setUpBrokerClient(m, settings, error)) return false;
  listen(m);

  const std::string cannotReach = "cannot reach the broker " + at;
  const int rc = mosquitto_connect_async(m, settings.broker.host.c_str(), settings.broker.port, kKeepAliveSeconds);
  if (rc != MOSQ_ERR_SUCCESS) {
    error = cannotReach + ": " + notices::whyEnded(rc, errno);
    return false;
  }
  if (!client.loopUntil([&] { return heard.answer.has_value(); }, kAnswerWait, cannotReach, error)) {
    if (client.lastRc() == MOSQ_ERR_TLS) error = notices::handshakeFailed(at);
    return false;
  }
  if (*heard.answer != 0) {
    error = notices::refusedAtStart(at, notices::refusal(*heard.answer, "", !settings.broker.user.empty()));
    return false;
  }

  // Whatever the broker retains for the panel: its configs, old ones included, and
  // everything under P/ID/.
  const std::string configs = discoveryTopic("+", discoveryNode(topics.base()), "+");
  const std::string own = topics.base() + "/#";
  for (const std::string& filter : {configs, own}) mosquitto_subscribe(m, nullptr, filter.c_str(), 0);
  const std::string lost = "the broker " + at + " was lost";
  if (!client.loopUntil([&] { return heard.subscribed == 2; }, kMostWait, lost, error)) return false;
  const auto listenedUntil = Clock::now() + kMostWait;
  if (!client.loopUntil(
          [&] {
            const auto now = Clock::now();
            return now - heard.lastHeard >= kQuiet || now >= listenedUntil;
          },
          kMostWait + kQuiet, lost, error)) {
    return false;
  }

  std::set<std::string> emptied(configTopics.begin(), configTopics.end());
  emptied.insert(heard.retained.begin(), heard.retained.end());
  for (const std::string& topic : emptied) {
    int mid = 0;
    if (mosquitto_publish(m, &mid, topic.c_str(), 0, nullptr, 1, true) == MOSQ_ERR_SUCCESS) {
      heard.unacknowledged.insert(mid);
    }
    ++(topics.holds(topic) ? forgotten.topics : forgotten.configs);
  }
  if (!client.loopUntil([&] { return heard.unacknowledged.empty(); }, kMostWait, lost, error)) return false;
  forgotten.panelOnline = heard.status == "online";
  mosquitto_disconnect(m);
  // The DISCONNECT on its way; the broker has taken every emptying already.
  client.loopUntil([] { return false; }, 200ms, "", error);
  error.clear();
  return true;
}

}  // namespace homeport
