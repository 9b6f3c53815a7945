#include "mqtt_connection.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace homeport {

namespace {

constexpr int kKeepAliveSeconds = 15;
// The first answer of the broker is awaited this long at start, so that refused
// credentials stop the run before it begins; a broker slower than that is taken as
// away, and the run goes on.
constexpr auto kStartWait = std::chrono::seconds(5);
// Printed lines handed to the library at a time, below its own window of 20 so that
// a reconnect resends them all before anything newer.
constexpr std::size_t kLinesInFlight = 10;

std::once_flag libraryStarted;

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
  std::call_once(libraryStarted, [] { mosquitto_lib_init(); });
  const MqttSettings& s = settings_;
  if (s.caFile && !std::ifstream(*s.caFile)) {
    error = "cannot read the CA file " + *s.caFile + ": " + std::strerror(errno);
    return false;
  }
  mosq_ = mosquitto_new(clientId_.c_str(), true, this);
  if (mosq_ == nullptr) {
    error = std::string("cannot make an MQTT client: ") + std::strerror(errno);
    return false;
  }
  mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  // A sensor's echo is a small packet that should leave at once, not wait to be
  // joined by the next one.
  mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
  if (!s.broker.user.empty()) {
    mosquitto_username_pw_set(mosq_, s.broker.user.c_str(), s.password ? s.password->c_str() : nullptr);
  }
  static constexpr std::string_view kOffline = "offline";
  mosquitto_will_set(mosq_, statusTopic_.c_str(), static_cast<int>(kOffline.size()), kOffline.data(), 1, true);
  if (s.broker.tls) {
    // The broker's certificate is always checked: against the CA file given, else
    // against the system's certificates.
    const int rc = mosquitto_tls_set(mosq_, s.caFile ? s.caFile->c_str() : nullptr,
                                     s.caFile ? nullptr : "/etc/ssl/certs", nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      error = std::string("cannot set up TLS: ") + mosquitto_strerror(rc);
      return false;
    }
  }
  mosquitto_reconnect_delay_set(mosq_, 1, 30, true);
  mosquitto_connect_callback_set(mosq_, &MqttConnection::connected);
  mosquitto_disconnect_callback_set(mosq_, &MqttConnection::disconnected);
  mosquitto_publish_callback_set(mosq_, &MqttConnection::published);
  mosquitto_message_callback_set(mosq_, &MqttConnection::received);

  // The first connection is made here, before the network thread starts, so that
  // what would stop that thread for good (a TLS handshake that fails) and what the
  // broker answers (credentials refused) are known before the run begins.
  const std::string tlsFailed = "the TLS handshake with " + where() + " failed (is the CA file the broker's?)";
  int rc = mosquitto_connect(mosq_, s.broker.host.c_str(), s.broker.port, kKeepAliveSeconds);
  if (rc == MOSQ_ERR_TLS) {
    error = tlsFailed;
    return false;
  }
  if (rc != MOSQ_ERR_SUCCESS) {
    const std::string why = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
    say("mqtt: cannot reach the broker at " + where() + " (" + why + "); the run goes on and tries again");
    lostSaid_ = true;
  } else {
    const auto until = std::chrono::steady_clock::now() + kStartWait;
    auto answered = [&] {
      const std::lock_guard lock(mutex_);
      return startAnswer_.has_value();
    };
    while (rc == MOSQ_ERR_SUCCESS && !answered() && std::chrono::steady_clock::now() < until) {
      rc = mosquitto_loop(mosq_, 100, 1);
    }
    if (rc == MOSQ_ERR_TLS) {
      error = tlsFailed;
      return false;
    }
    std::unique_lock lock(mutex_);
    if (startAnswer_ && *startAnswer_ != 0) {
      error = "the broker at " + where() + " refused the connection: " + mosquitto_connack_string(*startAnswer_);
      return false;
    }
    if (!startAnswer_) {
      lostSaid_ = true;
      lock.unlock();
      say(rc == MOSQ_ERR_SUCCESS
              ? "mqtt: the broker at " + where() + " has not answered yet; the run goes on and tries again"
              : "mqtt: lost the broker at " + where() + " (" + mosquitto_strerror(rc) +
                    "); the run goes on and tries again");
    }
  }
  {
    const std::lock_guard lock(mutex_);
    starting_ = false;
  }
  const int loop = mosquitto_loop_start(mosq_);
  if (loop != MOSQ_ERR_SUCCESS) {
    error = std::string("cannot start the MQTT network thread: ") + mosquitto_strerror(loop);
    return false;
  }
  return true;
}

MqttConnection::~MqttConnection() {
  if (mosq_ == nullptr) return;
  {
    // A run stopped before its program ran (a file it could not open) still leaves
    // the panel offline: a clean goodbye sets off no last will.
    const std::lock_guard lock(mutex_);
    if (connected_ && !finishing_) publishRetained(statusTopic_, "offline");
    finishing_ = true;
  }
  mosquitto_disconnect(mosq_);
  mosquitto_loop_stop(mosq_, false);
  mosquitto_destroy(mosq_);
}

std::string MqttConnection::where() const {
  const auto& b = settings_.broker;
  const bool v6 = b.host.find(':') != std::string::npos;
  return (v6 ? "[" + b.host + "]" : b.host) + ":" + std::to_string(b.port);
}

// ---- the network thread ----

void MqttConnection::connected(mosquitto* /*m*/, void* self, int rc) {
  auto& c = *static_cast<MqttConnection*>(self);
  std::string told;
  {
    const std::lock_guard lock(c.mutex_);
    if (c.starting_ && !c.startAnswer_) c.startAnswer_ = rc;
    c.linesGone_.notify_all();
    if (rc != 0) {
      if (!c.starting_ && !c.refusalSaid_) {
        told = "mqtt: the broker at " + c.where() + " refused the connection: " + mosquitto_connack_string(rc) +
               "; trying again";
        c.refusalSaid_ = true;
      }
    } else {
      c.connected_ = true;
      c.refusalSaid_ = false;
      // Lines the library held through the outage go out again first, by itself.
      c.holdAfterReconnect_ = c.handed_ > 0;
      // The broker takes a client's packets in order: whoever sees "online" knows
      // that the panel listens.
      for (const std::string& topic : c.subscriptions_) mosquitto_subscribe(c.mosq_, nullptr, topic.c_str(), 1);
      c.publishRetained(c.statusTopic_, "online", 1);
      for (const auto& [topic, payload] : c.retained_) c.publishRetained(topic, payload);
      if (c.lostSaid_) {
        told = "mqtt: connected to " + c.where();
        if (!c.lines_.empty()) told += "; " + std::to_string(c.lines_.size()) + " printed lines to send";
        c.lostSaid_ = false;
      }
      c.pumpLines();
    }
  }
  c.changed_();
  if (!told.empty()) c.say(told);
}

void MqttConnection::disconnected(mosquitto* /*m*/, void* self, int rc) {
  auto& c = *static_cast<MqttConnection*>(self);
  std::string told;
  {
    const std::lock_guard lock(c.mutex_);
    c.connected_ = false;
    c.linesGone_.notify_all();
    if (!c.finishing_ && !c.lostSaid_ && rc != 0) {
      told = "mqtt: lost the broker at " + c.where() + " (" + mosquitto_strerror(rc) +
             "); the run goes on and tries again";
      c.lostSaid_ = true;
    }
  }
  c.changed_();
  if (!told.empty()) c.say(told);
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
    c.linesGone_.notify_all();
  }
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

void MqttConnection::finish(const std::vector<std::string>& takeBack, std::chrono::milliseconds most) {
  std::unique_lock lock(mutex_);
  // Lines on their way to a broker that is there are waited for; a broker that is
  // away does not hold the end up.
  linesGone_.wait_for(lock, most, [this] { return lines_.empty() || !connected_; });
  if (!lines_.empty()) {
    const std::size_t left = lines_.size();
    lock.unlock();
    say("mqtt: " + std::to_string(left) + " printed lines could not be sent before the end");
    lock.lock();
  }
  finishing_ = true;
  // At QoS 0 these go out in order ahead of the goodbye, with no acknowledgement to
  // wait for (at QoS 1 the library would hold those beyond its window of 20).
  if (connected_) {
    for (const std::string& topic : takeBack) publishRetained(topic, "");
    publishRetained(statusTopic_, "offline");
  }
  lock.unlock();
  mosquitto_disconnect(mosq_);
}

MqttConnection::Counts MqttConnection::counts() const {
  const std::lock_guard lock(mutex_);
  return {connected_, lines_.size(), dropped_};
}

}  // namespace homeport
