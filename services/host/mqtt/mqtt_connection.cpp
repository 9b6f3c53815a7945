#include "mqtt_connection.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>

#include "broker_client.h"
#include "connection_notices.h"

namespace homeport {

namespace {

namespace notices = connection_notices;
using namespace std::chrono_literals;

constexpr int kKeepAliveSeconds = 15;
// The first answer of the broker is awaited this long at start, so that refused
// credentials stop the run before it begins; a broker slower than that is taken as
// away, and the run goes on. A try later in the run is given up as soon.
constexpr auto kAnswerWait = 5s;
// How long the network thread waits on its socket at a time: how soon it sees an end.
constexpr int kLookMs = 100;
// While the end waits for the lines, a broker that is away is tried this often.
constexpr auto kEndRetry = 250ms;
// What is left of the end once the lines have had their wait: the goodbye (offline,
// DISCONNECT) leaving, and the network thread stopping.
constexpr auto kGoodbyeWait = 1s;
constexpr auto kStopWait = 500ms;
// Printed lines handed to the library at a time, below its own window of 20 so that
// a reconnect resends them all before anything newer.
constexpr std::size_t kLinesInFlight = 10;

}  // namespace

MqttConnection::MqttConnection(const MqttSettings& settings, const PanelTopics& topics,
                               std::vector<std::string> subscriptions, Received received, Notice notice,
                               std::function<void()> changed)
    : settings_(settings),
      clientId_(topics.base()),
      statusTopic_(topics.status()),
      printerTopic_(topics.printer()),
      subscriptions_(std::move(subscriptions)),
      received_(std::move(received)),
      notice_(std::move(notice)),
      changed_(std::move(changed)) {}

bool MqttConnection::open(std::string& error) {
  startMqttLibrary();
  mosq_ = mosquitto_new(clientId_.c_str(), true, this);
  if (mosq_ == nullptr) {
    error = std::string("cannot make an MQTT client: ") + std::strerror(errno);
    return false;
  }
  if (!setUpBrokerClient(mosq_, settings_, error)) return false;
  // A sensor's echo is a small packet that should leave at once, not wait to be
  // joined by the next one.
  mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
  // The network thread is ours: what other threads publish wakes it, and it writes.
  mosquitto_threaded_set(mosq_, true);
  static constexpr std::string_view kOffline = "offline";
  mosquitto_will_set(mosq_, statusTopic_.c_str(), static_cast<int>(kOffline.size()), kOffline.data(), 1, true);
  mosquitto_connect_callback_set(mosq_, &MqttConnection::connected);
  mosquitto_disconnect_callback_set(mosq_, &MqttConnection::disconnected);
  mosquitto_publish_callback_set(mosq_, &MqttConnection::published);
  mosquitto_message_callback_set(mosq_, &MqttConnection::received);

  // The first try is the network thread's, like every other; what it ends in is
  // awaited here, so that what can never work (credentials refused, a certificate
  // that is not the broker's) stops the run before it begins.
  leash_ = std::make_shared<Leash>();
  network_ = std::thread([this, leash = leash_] { runNetwork(leash); });
  std::unique_lock lock(mutex_);
  settled_.wait_for(lock, kAnswerWait, [this] { return startAnswer_.has_value(); });
  starting_ = false;
  const StartAnswer answer =
      startAnswer_.value_or(StartAnswer{StartAnswer::Kind::unreachable, 0, std::string(notices::kNoAnswer)});
  switch (answer.kind) {
    case StartAnswer::Kind::accepted: return true;
    case StartAnswer::Kind::refused:
    case StartAnswer::Kind::tlsFailed:
      error = answer.kind == StartAnswer::Kind::refused ? notices::refusedAtStart(where(), refusal(answer.refusal))
                                                        : notices::handshakeFailed(where());
      ended_ = true;
      goodbyeBy_ = Clock::now();
      wake_.notify_all();
      return false;
    case StartAnswer::Kind::unreachable: break;
  }
  lostSaid_ = true;
  lock.unlock();
  say(notices::cannotReach(where(), answer.why));
  return true;
}

MqttConnection::~MqttConnection() {
  if (mosq_ == nullptr) return;
  if (!network_.joinable()) {
    mosquitto_destroy(mosq_);
    return;
  }
  bool goodbye = false;
  std::unique_lock lock(mutex_);
  if (!ended_) {
    // A run stopped before its program ran (a file it could not open) still leaves
    // the panel offline: a clean goodbye sets off no last will.
    ended_ = true;
    goodbyeBy_ = Clock::now() + kGoodbyeWait;
    goodbye = connected_;
    if (goodbye) publishRetained(statusTopic_, "offline");
    goodbyeOwed_ = goodbye;
  }
  lock.unlock();
  wake_.notify_all();
  lock.lock();
  settled_.wait_until(lock, goodbyeBy_ + kStopWait, [this] { return networkGone_; });
  lock.unlock();
  bool leftBehind = false;
  {
    const std::lock_guard hold(leash_->mutex);
    leash_->stop = true;
    leftBehind = leash_->abandoned = leash_->inTry;
  }
  if (leftBehind) {
    // Inside a try that has outlasted every wait: the thread ends it alone, and then
    // the client. Nothing of this object is touched on the way.
    network_.detach();
    return;
  }
  network_.join();
  mosquitto_destroy(mosq_);
}

std::string MqttConnection::where() const { return brokerPlace(settings_.broker); }

std::string MqttConnection::refusal(int answer) const {
  return notices::refusal(answer, clientId_, !settings_.broker.user.empty());
}

// ---- the network thread ----

void MqttConnection::runNetwork(const std::shared_ptr<Leash>& leash) {
  enum class Phase { waiting, trying, connected };
  mosquitto* const m = mosq_;
  const std::string host = settings_.broker.host;
  const int port = settings_.broker.port;
  Phase phase = Phase::waiting;
  bool first = true;
  auto nextTry = Clock::now();
  auto tryStarted = nextTry;
  for (;;) {
    if (phase == Phase::waiting) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait_until(lock, nextTry, [this] { return ended_ || tryNow_; });
        if (ended_ || idTaken_) break;
        tryNow_ = false;
        answer_.reset();
      }
      {
        const std::lock_guard hold(leash->mutex);
        if (leash->stop) break;
        leash->inTry = true;
      }
      // Without blocking: the socket is only started here, and looked at below. Only
      // a name lookup can take long, and the end does not wait for one.
      const int rc =
          first ? mosquitto_connect_async(m, host.c_str(), port, kKeepAliveSeconds) : mosquitto_reconnect_async(m);
      const int error = errno;
      {
        const std::lock_guard hold(leash->mutex);
        leash->inTry = false;
        if (leash->abandoned) {
          mosquitto_destroy(m);
          return;
        }
      }
      first = false;
      tryStarted = Clock::now();
      if (rc == MOSQ_ERR_SUCCESS) {
        phase = Phase::trying;
      } else {
        nextTry = tryStarted + tryFailed(rc, error);
      }
      continue;
    }

    const int rc = mosquitto_loop(m, kLookMs, 1);
    const int error = errno;
    const auto now = Clock::now();
    std::optional<int> answer;
    bool sayGoodbye = false;
    {
      const std::lock_guard lock(mutex_);
      // Once ended, only the goodbye of a connection is waited for, a bounded time. A
      // connection the broker accepted within this very look counts as one: what was
      // published on it (the announcements, the goodbye) waits behind its answer, and
      // dropping it now would set off the last will instead.
      const bool up = phase == Phase::connected || connected_;
      if (ended_ && (!up || rc != MOSQ_ERR_SUCCESS || now >= goodbyeBy_)) break;
      // The DISCONNECT goes once all that was published before it has been written (or
      // as the goodbye's time runs out), so that the broker has the announcements and
      // the offline status before the connection closes, and publishes no last will.
      if (goodbyeOwed_ && (!mosquitto_want_write(m) || now + 2 * std::chrono::milliseconds(kLookMs) >= goodbyeBy_)) {
        goodbyeOwed_ = false;
        sayGoodbye = true;
      }
      answer = answer_;
      if (republishAt_ && now >= *republishAt_) {
        // Away now, the next connect sends it all anyway.
        if (connected_ && !ended_) publishAllRetained();
        republishAt_.reset();
      }
    }
    if (sayGoodbye) mosquitto_disconnect(m);
    if (phase == Phase::trying && answer == 0) {
      phase = Phase::connected;
      plan_.accepted(now);
    }
    if (phase == Phase::trying) {
      if (answer || rc != MOSQ_ERR_SUCCESS || now - tryStarted >= kAnswerWait) {
        phase = Phase::waiting;
        nextTry = now + tryFailed(rc, error, answer);
      }
    } else if (rc != MOSQ_ERR_SUCCESS) {
      phase = Phase::waiting;
      nextTry = now + lost(rc, error);
    }
  }
  {
    const std::lock_guard lock(mutex_);
    networkGone_ = true;
    connected_ = false;
  }
  settled_.notify_all();
  changed_();
}

// A try the broker did not accept. Said once an outage (or once at start, by open()):
// a refusal or a failed handshake for what they are, else the loss that began it.
ReconnectPlan::Delay MqttConnection::tryFailed(int rc, int error, std::optional<int> refusedWith) {
  std::string told;
  ReconnectPlan::Delay delay{};
  {
    const std::lock_guard lock(mutex_);
    delay = plan_.tryFailed();
    if (finishing_) delay = std::min<ReconnectPlan::Delay>(delay, kEndRetry);
    const std::string why = notices::whyEnded(rc, error);
    if (starting_) {
      if (!startAnswer_) {
        using Kind = StartAnswer::Kind;
        startAnswer_ = refusedWith          ? StartAnswer{Kind::refused, *refusedWith, ""}
                       : rc == MOSQ_ERR_TLS ? StartAnswer{Kind::tlsFailed, 0, ""}
                                            : StartAnswer{Kind::unreachable, 0, why};
      }
    } else if (ended_) {
      // The end is told by finish().
    } else if (refusedWith) {
      if (!refusalSaid_) told = notices::refusedLater(where(), refusal(*refusedWith));
      refusalSaid_ = lostSaid_ = true;
    } else if (rc == MOSQ_ERR_TLS) {
      if (!tlsSaid_) told = notices::handshakeFailedLater(where());
      tlsSaid_ = lostSaid_ = true;
    } else if (!lostSaid_) {
      told = lossWhy_.empty() ? notices::cannotReach(where(), why) : notices::lost(where(), lossWhy_);
      lostSaid_ = true;
    }
  }
  settled_.notify_all();
  if (!told.empty()) say(told);
  return delay;
}

// The connection was lost. Not said yet: a broker that takes the next try back at
// once was hardly away. Said at once when the losses say another panel has the id.
ReconnectPlan::Delay MqttConnection::lost(int rc, int error) {
  std::string told;
  ReconnectPlan::Delay delay{};
  {
    const std::lock_guard lock(mutex_);
    delay = plan_.lost(Clock::now(), rc == MOSQ_ERR_CONN_LOST);
    if (finishing_) delay = std::min<ReconnectPlan::Delay>(delay, kEndRetry);
    if (lossWhy_.empty()) lossWhy_ = notices::whyEnded(rc, error);
    if (plan_.takenOver() && !idTaken_) {
      idTaken_ = true;
      told = notices::idTaken(clientId_);
    }
  }
  settled_.notify_all();
  changed_();
  if (!told.empty()) say(told);
  return delay;
}

void MqttConnection::connected(mosquitto* /*m*/, void* self, int rc) {
  auto& c = *static_cast<MqttConnection*>(self);
  std::string told;
  {
    const std::lock_guard lock(c.mutex_);
    c.answer_ = rc;
    if (c.starting_ && !c.startAnswer_ && rc == 0) c.startAnswer_ = StartAnswer{};
    // A connection that comes as the run ends is not used: the thread drops it.
    if (rc == 0 && !c.ended_) {
      c.connected_ = true;
      // Lines the library held through the outage go out again first, by itself.
      c.holdAfterReconnect_ = c.handed_ > 0;
      // The broker takes a client's packets in order: whoever sees "online" knows
      // that the panel listens.
      for (const std::string& topic : c.subscriptions_) mosquitto_subscribe(c.mosq_, nullptr, topic.c_str(), 1);
      c.publishAllRetained();
      if (c.lostSaid_) told = notices::connectedAgain(c.where(), c.lines_.size());
      c.lostSaid_ = c.refusalSaid_ = c.tlsSaid_ = false;
      c.lossWhy_.clear();
      c.pumpLines();
    }
  }
  c.settled_.notify_all();
  c.changed_();
  if (!told.empty()) c.say(told);
}

// Only noted: the network thread says what the loss means once it sees how the
// next try goes.
void MqttConnection::disconnected(mosquitto* /*m*/, void* self, int /*rc*/) {
  auto& c = *static_cast<MqttConnection*>(self);
  {
    const std::lock_guard lock(c.mutex_);
    c.connected_ = false;
  }
  c.settled_.notify_all();
  c.changed_();
}

void MqttConnection::published(mosquitto* /*m*/, void* self, int mid) {
  auto& c = *static_cast<MqttConnection*>(self);
  {
    const std::lock_guard lock(c.mutex_);
    for (std::size_t i = 0; i < c.handed_; ++i) {
      if (c.lines_[i].mid == mid) {
        c.lines_.erase(c.lines_.begin() + static_cast<std::ptrdiff_t>(i));
        --c.handed_;
        break;
      }
    }
    if (c.handed_ == 0) c.holdAfterReconnect_ = false;
    c.pumpLines();
  }
  c.settled_.notify_all();
  c.changed_();
}

void MqttConnection::received(mosquitto* /*m*/, void* self, const mosquitto_message* message) {
  auto& c = *static_cast<MqttConnection*>(self);
  if (message->topic == nullptr) return;
  const std::string_view payload(static_cast<const char*>(message->payload),
                                 message->payload == nullptr ? 0 : static_cast<std::size_t>(message->payloadlen));
  c.received_(message->topic, payload, message->retain);
}

// ---- any thread ----

void MqttConnection::retain(const std::string& topic, std::string payload) {
  const std::lock_guard lock(mutex_);
  std::string& kept = retained_[topic];
  kept = std::move(payload);
  if (connected_) publishRetained(topic, kept);
}

void MqttConnection::republishIn(std::chrono::milliseconds delay) {
  const std::lock_guard lock(mutex_);
  if (!republishAt_) republishAt_ = Clock::now() + delay;
}

void MqttConnection::publishAllRetained() {
  publishRetained(statusTopic_, "online", 1);
  for (const auto& [topic, payload] : retained_) publishRetained(topic, payload);
}

// Retained state goes at QoS 0: it is published anew at each reconnect, and the
// library must not send an old value after the new one.
void MqttConnection::publishRetained(const std::string& topic, const std::string& payload, int qos) {
  mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos, true);
}

void MqttConnection::sendLine(std::string text) {
  std::string told;
  {
    const std::lock_guard lock(mutex_);
    Line line;
    line.text = std::move(text);
    lines_.push_back(std::move(line));
    if (lines_.size() - handed_ > kMostLinesKept) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(handed_));
      if (dropped_++ == 0) {
        told = "mqtt: more than " + std::to_string(kMostLinesKept) +
               " printed lines wait for the broker; the oldest are dropped (and counted)";
      }
    }
    pumpLines();
  }
  if (!told.empty()) say(told);
}

void MqttConnection::pumpLines() {
  if (!connected_ || holdAfterReconnect_) return;
  while (handed_ < lines_.size() && handed_ < kLinesInFlight) {
    Line& line = lines_[handed_];
    int mid = 0;
    const int rc = mosquitto_publish(mosq_, &mid, printerTopic_.c_str(), static_cast<int>(line.text.size()),
                                     line.text.data(), 1, false);
    if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN) {
      // Either way the library holds the line now, and sends it when it can.
      line.mid = mid;
      ++handed_;
      if (rc == MOSQ_ERR_NO_CONN) return;
    } else {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(handed_));
      ++dropped_;
    }
  }
}

void MqttConnection::finish(std::chrono::milliseconds most) {
  std::unique_lock lock(mutex_);
  if (ended_) return;
  finishing_ = true;
  // Lines printed while the broker was away are owed to it: one that is away now is
  // tried again at once, and again and again, while they are waited for.
  if (!lines_.empty() && !connected_) tryNow_ = true;
  wake_.notify_all();
  settled_.wait_for(lock, most, [this] { return lines_.empty() || idTaken_ || networkGone_; });
  if (!lines_.empty()) {
    const std::string told = notices::linesLeft(lines_.size(), where(), idTaken_, connected_, most);
    lock.unlock();
    say(told);
    lock.lock();
  }
  ended_ = true;
  goodbyeBy_ = Clock::now() + kGoodbyeWait;
  // The retained topics stay: Home Assistant keeps the device, unavailable, until
  // the panel is back or forgotten (--mqtt-forget). At QoS 0 the status goes out
  // ahead of the goodbye, with no acknowledgement to wait for.
  const bool goodbye = connected_;
  if (goodbye) publishRetained(statusTopic_, "offline");
  goodbyeOwed_ = goodbye;
  lock.unlock();
  wake_.notify_all();
}

MqttConnection::Counts MqttConnection::counts() const {
  const std::lock_guard lock(mutex_);
  return {connected_, idTaken_, lines_.size(), dropped_};
}

}  // namespace homeport
