#include "mqtt_bridge.h"

#include <mosquitto.h>

#include <cstring>
#include <fstream>

#include "discovery.h"
#include "events/grammar.h"
#include "machine.h"
#include "sensor_payload.h"
#include "topics.h"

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
// The phase is read from the text cells at most this often: reading a cell matches
// its glyph against the font.
constexpr auto kPhaseEvery = std::chrono::milliseconds(50);
// A line with no end is sent as it stands beyond this many bytes.
constexpr std::size_t kLongestLine = 4096;

std::once_flag libraryStarted;

}  // namespace

MqttBridge::MqttBridge(const MqttSettings& settings, Subject subject, Notice notice)
    : settings_(settings), subject_(std::move(subject)), notice_(std::move(notice)) {
  if (settings_.id.empty()) settings_.id = subject_.program;
  topics_.emplace(settings_.prefix, settings_.id);
  const PanelTopics& t = *topics_;
  auto watch = [this](std::string topic) {
    Watched w;
    w.topic = std::move(topic);
    watched_.push_back(std::move(w));
  };
  for (int a = 0; a < 4; ++a) watch(t.axis(a));
  for (int b = 0; b < 4; ++b) watch(t.button(static_cast<Button>(b)));
  if (subject_.printer) watch(t.printerState());
  firstLamp_ = watched_.size();
  for (const WiredLamp& lamp : subject_.wiring.lamps) watch(t.lamp(snakeCase(lamp.name)));
  if (subject_.wiring.phase) {
    phaseSlot_ = watched_.size();
    watch(t.phase());
    watch(t.minutesLeft());
  }
  printerTopic_ = t.printer();
  statusTopic_ = t.status();
}

std::unique_ptr<MqttBridge> MqttBridge::start(const MqttSettings& settings, Subject subject, std::string& error,
                                              Notice notice) {
  std::call_once(libraryStarted, [] { mosquitto_lib_init(); });
  std::unique_ptr<MqttBridge> b(new MqttBridge(settings, std::move(subject), std::move(notice)));
  const MqttSettings& s = b->settings_;
  const std::string& base = b->topics_->base();

  if (s.caFile && !std::ifstream(*s.caFile)) {
    error = "cannot read the CA file " + *s.caFile + ": " + std::strerror(errno);
    return nullptr;
  }
  b->mosq_ = mosquitto_new(base.c_str(), true, b.get());
  if (b->mosq_ == nullptr) {
    error = std::string("cannot make an MQTT client: ") + std::strerror(errno);
    return nullptr;
  }
  mosquitto_int_option(b->mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  // A sensor's echo is a small packet that should leave at once, not wait to be
  // joined by the next one.
  mosquitto_int_option(b->mosq_, MOSQ_OPT_TCP_NODELAY, 1);
  if (!s.broker.user.empty()) {
    mosquitto_username_pw_set(b->mosq_, s.broker.user.c_str(), s.password ? s.password->c_str() : nullptr);
  }
  static constexpr std::string_view kOffline = "offline";
  mosquitto_will_set(b->mosq_, b->statusTopic_.c_str(), static_cast<int>(kOffline.size()), kOffline.data(), 1, true);
  if (s.broker.tls) {
    // The broker's certificate is always checked: against the CA file given, else
    // against the system's certificates.
    const int rc = mosquitto_tls_set(b->mosq_, s.caFile ? s.caFile->c_str() : nullptr,
                                     s.caFile ? nullptr : "/etc/ssl/certs", nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      error = std::string("cannot set up TLS: ") + mosquitto_strerror(rc);
      return nullptr;
    }
  }
  mosquitto_reconnect_delay_set(b->mosq_, 1, 30, true);
  mosquitto_connect_callback_set(b->mosq_, &MqttBridge::connected);
  mosquitto_disconnect_callback_set(b->mosq_, &MqttBridge::disconnected);
  mosquitto_publish_callback_set(b->mosq_, &MqttBridge::published);
  mosquitto_message_callback_set(b->mosq_, &MqttBridge::received);

  if (s.discovery) {
    DiscoverySubject d{base, b->subject_.program, b->subject_.version, {}, {}, {}, b->subject_.printer};
    const Wiring& w = b->subject_.wiring;
    for (int a = 0; a < 4; ++a) {
      const auto i = static_cast<std::size_t>(a);
      if (!w.axes[i].empty()) d.axes.push_back({a, std::string(w.axes[i]), std::string(w.axisUnits[i])});
    }
    for (int n = 0; n < 4; ++n) {
      const auto i = static_cast<std::size_t>(n);
      if (!w.buttons[i].empty()) {
        d.buttons.push_back({std::string(buttonName(static_cast<Button>(n))), std::string(w.buttons[i])});
      }
    }
    for (const WiredLamp& lamp : w.lamps) d.lamps.push_back(snakeCase(lamp.name));
    for (auto& config : discoveryConfigs(d)) {
      b->discoveryTopics_.push_back(config.topic);
      b->retained_[config.topic] = std::move(config.payload);
    }
  }

  // The first connection is made here, before the network thread starts, so that
  // what would stop that thread for good (a TLS handshake that fails) and what the
  // broker answers (credentials refused) are known before the run begins.
  const std::string tlsFailed = "the TLS handshake with " + b->where() + " failed (is the CA file the broker's?)";
  int rc = mosquitto_connect(b->mosq_, s.broker.host.c_str(), s.broker.port, kKeepAliveSeconds);
  if (rc == MOSQ_ERR_TLS) {
    error = tlsFailed;
    return nullptr;
  }
  if (rc != MOSQ_ERR_SUCCESS) {
    const std::string why = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
    b->say("mqtt: cannot reach the broker at " + b->where() + " (" + why + "); the run goes on and tries again");
    b->lostSaid_ = true;
  } else {
    const auto until = std::chrono::steady_clock::now() + kStartWait;
    auto answered = [&] {
      const std::lock_guard lock(b->mutex_);
      return b->startAnswer_.has_value();
    };
    while (rc == MOSQ_ERR_SUCCESS && !answered() && std::chrono::steady_clock::now() < until) {
      rc = mosquitto_loop(b->mosq_, 100, 1);
    }
    if (rc == MOSQ_ERR_TLS) {
      error = tlsFailed;
      return nullptr;
    }
    std::unique_lock lock(b->mutex_);
    if (b->startAnswer_ && *b->startAnswer_ != 0) {
      error = "the broker at " + b->where() + " refused the connection: " + mosquitto_connack_string(*b->startAnswer_);
      return nullptr;
    }
    if (!b->startAnswer_) {
      b->lostSaid_ = true;
      lock.unlock();
      b->say(rc == MOSQ_ERR_SUCCESS
                 ? "mqtt: the broker at " + b->where() + " has not answered yet; the run goes on and tries again"
                 : "mqtt: lost the broker at " + b->where() + " (" + mosquitto_strerror(rc) +
                       "); the run goes on and tries again");
    }
  }
  {
    const std::lock_guard lock(b->mutex_);
    b->starting_ = false;
  }
  const int loop = mosquitto_loop_start(b->mosq_);
  if (loop != MOSQ_ERR_SUCCESS) {
    error = std::string("cannot start the MQTT network thread: ") + mosquitto_strerror(loop);
    return nullptr;
  }
  return b;
}

MqttBridge::~MqttBridge() {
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

std::string MqttBridge::where() const {
  const auto& b = settings_.broker;
  const bool v6 = b.host.find(':') != std::string::npos;
  return (v6 ? "[" + b.host + "]" : b.host) + ":" + std::to_string(b.port);
}

// ---- the network thread ----

void MqttBridge::connected(mosquitto* /*m*/, void* self, int rc) {
  auto& b = *static_cast<MqttBridge*>(self);
  std::string told;
  {
    const std::lock_guard lock(b.mutex_);
    if (b.starting_ && !b.startAnswer_) b.startAnswer_ = rc;
    b.changed_.notify_all();
    if (rc != 0) {
      if (!b.starting_ && !b.refusalSaid_) {
        told = "mqtt: the broker at " + b.where() + " refused the connection: " + mosquitto_connack_string(rc) +
               "; trying again";
        b.refusalSaid_ = true;
      }
    } else {
      b.connected_ = true;
      b.refusalSaid_ = false;
      // Lines the library held through the outage go out again first, by itself.
      b.holdAfterReconnect_ = b.handed_ > 0;
      // The broker takes a client's packets in order: whoever sees "online" knows
      // that the panel listens.
      for (const std::string& topic : {b.topics_->axisSetFilter(), b.topics_->buttonSetFilter()}) {
        mosquitto_subscribe(b.mosq_, nullptr, topic.c_str(), 1);
      }
      for (const AxisMapping& m : b.settings_.axes) mosquitto_subscribe(b.mosq_, nullptr, m.topic.c_str(), 1);
      b.publishRetained(b.statusTopic_, "online", 1);
      for (const auto& [topic, payload] : b.retained_) b.publishRetained(topic, payload);
      if (b.lostSaid_) {
        told = "mqtt: connected to " + b.where();
        if (!b.lines_.empty()) told += "; " + std::to_string(b.lines_.size()) + " printed lines to send";
        b.lostSaid_ = false;
      }
      b.pumpLines();
    }
  }
  if (!told.empty()) b.say(told);
}

void MqttBridge::disconnected(mosquitto* /*m*/, void* self, int rc) {
  auto& b = *static_cast<MqttBridge*>(self);
  std::string told;
  {
    const std::lock_guard lock(b.mutex_);
    b.connected_ = false;
    b.changed_.notify_all();
    if (!b.finishing_ && !b.lostSaid_ && rc != 0) {
      told = "mqtt: lost the broker at " + b.where() + " (" + mosquitto_strerror(rc) +
             "); the run goes on and tries again";
      b.lostSaid_ = true;
    }
  }
  if (!told.empty()) b.say(told);
}

void MqttBridge::published(mosquitto* /*m*/, void* self, int mid) {
  auto& b = *static_cast<MqttBridge*>(self);
  const std::lock_guard lock(b.mutex_);
  for (std::size_t i = 0; i < b.handed_; ++i) {
    if (b.lines_[i].mid == mid) {
      b.lines_.erase(b.lines_.begin() + static_cast<std::ptrdiff_t>(i));
      --b.handed_;
      break;
    }
  }
  if (b.handed_ == 0) b.holdAfterReconnect_ = false;
  b.pumpLines();
  b.changed_.notify_all();
}

void MqttBridge::received(mosquitto* /*m*/, void* self, const mosquitto_message* message) {
  auto& b = *static_cast<MqttBridge*>(self);
  if (message->topic == nullptr) return;
  const std::string_view payload(static_cast<const char*>(message->payload),
                                 message->payload == nullptr ? 0 : static_cast<std::size_t>(message->payloadlen));
  b.takeSensor(message->topic, payload);
}

void MqttBridge::faultOnce(const std::string& topic, const std::string& why) {
  {
    const std::lock_guard lock(mutex_);
    if (!faultsSaid_.insert(topic).second) return;
  }
  say("mqtt: " + topic + ": " + why + "; ignored (said once for this topic)");
}

void MqttBridge::takeSensor(const std::string& topic, std::string_view payload) {
  auto takeAxis = [&](int axis, const AxisPayload& p) {
    if (!p.understood) {
      faultOnce(topic, p.why);
      return;
    }
    queue_.push(event::SetAxis{axis, p.value});
    bool sayClamp = false;
    {
      // Counted once queued, so that whoever waits for the count finds it there.
      const std::lock_guard lock(mutex_);
      const auto i = static_cast<std::size_t>(axis);
      lastHeard_[i] = SteadyClock::now();
      staleApplied_[i] = false;
      ++messages_;
      if (p.clamped) {
        ++clamped_;
        sayClamp = clampSaid_.insert(topic).second;
      }
      changed_.notify_all();
    }
    if (sayClamp) say("mqtt: " + topic + ": a value outside 0-255, clamped (each one is counted)");
  };

  if (const auto set = topics_->parseSet(topic)) {
    if (set->kind == SetTopic::Kind::axis) {
      takeAxis(set->axis, decodeAxisPayload(payload));
      return;
    }
    const auto down = decodeButtonPayload(payload);
    if (set->kind == SetTopic::Kind::unknownButton) {
      faultOnce(topic, "no such button (A1, A2, B1, B2)");
    } else if (!down) {
      faultOnce(topic, "a button is down or up (also ON/OFF, 1/0)");
    } else {
      queue_.push(event::SetButton{set->button, *down});
      const std::lock_guard lock(mutex_);
      ++messages_;
      changed_.notify_all();
    }
    return;
  }
  for (const AxisMapping& m : settings_.axes) {
    if (m.topic == topic) takeAxis(m.axis, decodeAxisPayload(payload, m.field, m.scale, m.offset));
  }
}

// ---- the machine's thread ----

void MqttBridge::deliverDue(Machine& machine) {
  expireStale(machine);
  queue_.deliverDue(machine);
  observe(machine);
}

void MqttBridge::expireStale(Machine& machine) {
  if (!settings_.staleSeconds) return;
  const auto most =
      std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(*settings_.staleSeconds));
  const auto now = SteadyClock::now();
  std::array<bool, 4> expired{};
  {
    const std::lock_guard lock(mutex_);
    for (std::size_t a = 0; a < 4; ++a) {
      if (lastHeard_[a] && !staleApplied_[a] && now - *lastHeard_[a] > most) {
        staleApplied_[a] = true;
        expired[a] = true;
      }
    }
  }
  for (std::size_t a = 0; a < 4; ++a) {
    if (!expired[a]) continue;
    machine.setAxis(static_cast<int>(a), std::nullopt);
    say("mqtt: axis " + std::to_string(a) + " has heard nothing for " + std::to_string(*settings_.staleSeconds) +
        " s: read as disconnected");
  }
}

void MqttBridge::observe(Machine& machine) {
  auto show = [this](std::size_t slot, std::string value) {
    Watched& w = watched_[slot];
    if (w.known && w.value == value) return;
    w.known = true;
    w.value = std::move(value);
    publishState(w.topic, w.value);
  };
  GamePort& port = machine.gamePort();
  for (int a = 0; a < 4; ++a) {
    const auto v = port.sensor(a);
    show(static_cast<std::size_t>(a), v ? std::to_string(*v) : std::string("none"));
  }
  for (int n = 0; n < 4; ++n)
    show(static_cast<std::size_t>(4 + n), port.buttonDown(static_cast<Button>(n)) ? "down" : "up");
  if (subject_.printer) show(8, std::string(printerStateName(machine.printerState())));

  const Screen& screen = machine.screen();
  // The lamps and the phase mean something only in the program's own picture.
  if (screen.mode() != ScreenMode::medium) return;
  if (screenSeen_ != screen.generation()) {
    screenSeen_ = screen.generation();
    const auto& lamps = subject_.wiring.lamps;
    for (std::size_t i = 0; i < lamps.size(); ++i) {
      const WiredLamp& l = lamps[i];
      if (l.x >= screen.width() || l.y >= screen.height()) continue;
      show(firstLamp_ + i, screen.pixel(l.x, l.y) == l.onColour ? "ON" : "OFF");
    }
    phaseDirty_ = true;
  }
  const auto now = SteadyClock::now();
  if (!subject_.wiring.phase || !phaseDirty_ || now - phaseReadAt_ < kPhaseEvery) return;
  phaseReadAt_ = now;
  phaseDirty_ = false;
  const WiredPhase& p = *subject_.wiring.phase;
  try {
    std::string banner;
    for (std::size_t i = 0; i < p.nightBanner.size(); ++i) {
      banner += screen.cellCharacter(p.bannerRow, p.bannerColumn + static_cast<int>(i));
    }
    std::string minutes;
    for (int c = p.minutesColumn; c <= screen.columns() && minutes.size() < 8; ++c) {
      const char ch = screen.cellCharacter(p.minutesRow, c);
      if (ch == '-' || (ch >= '0' && ch <= '9')) {
        minutes += ch;
      } else if (!minutes.empty() || ch != ' ') {
        break;
      }
    }
    show(phaseSlot_, banner == p.nightBanner ? "night" : "day");
    if (!minutes.empty() && minutes != "-") show(phaseSlot_ + 1, minutes);
  } catch (const std::out_of_range&) {
    // A screen mode without those cells: the program has ended.
  }
}

void MqttBridge::publishState(const std::string& topic, const std::string& payload) {
  const std::lock_guard lock(mutex_);
  retained_[topic] = payload;
  if (connected_) publishRetained(topic, payload);
}

// Retained state goes at QoS 0: it is published anew at each reconnect, and the
// library must not send an old value after the new one.
void MqttBridge::publishRetained(const std::string& topic, const std::string& payload, int qos) {
  mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos, true);
}

void MqttBridge::printerByte(std::uint8_t byte) {
  if (byte != '\n' && lineSoFar_.size() < kLongestLine) {
    lineSoFar_ += static_cast<char>(byte);
    return;
  }
  if (byte != '\n') lineSoFar_ += static_cast<char>(byte);
  if (!lineSoFar_.empty() && lineSoFar_.back() == '\r') lineSoFar_.pop_back();
  std::string told;
  {
    const std::lock_guard lock(mutex_);
    Line line;
    line.text = std::move(lineSoFar_);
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
  lineSoFar_.clear();
  if (!told.empty()) say(told);
}

void MqttBridge::pumpLines() {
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

void MqttBridge::attach(Host& host, Machine& machine) {
  host.addSource(*this);
  machine.printer().addWatcher([this](std::uint8_t byte) { printerByte(byte); });
}

void MqttBridge::finish(bool normalEnd, std::chrono::milliseconds most) {
  if (!lineSoFar_.empty()) printerByte('\n');
  std::unique_lock lock(mutex_);
  // Lines on their way to a broker that is there are waited for; a broker that is
  // away does not hold the end up.
  changed_.wait_for(lock, most, [this] { return lines_.empty() || !connected_; });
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
    if (normalEnd) {
      for (const std::string& topic : discoveryTopics_) publishRetained(topic, "");
    }
    publishRetained(statusTopic_, "offline");
  }
  lock.unlock();
  mosquitto_disconnect(mosq_);
}

MqttBridge::State MqttBridge::state() const {
  const std::lock_guard lock(mutex_);
  return {connected_, lines_.size(), dropped_, clamped_, messages_};
}

std::string MqttBridge::statusText() const {
  const State s = state();
  std::string text = s.connected ? "mqtt: connected" : "mqtt: away, trying again";
  if (s.linesWaiting > 0) text += ", " + std::to_string(s.linesWaiting) + " lines to send";
  if (s.linesDropped > 0) text += ", " + std::to_string(s.linesDropped) + " dropped";
  if (s.clamped > 0) text += ", " + std::to_string(s.clamped) + " clamped";
  return text;
}

bool MqttBridge::waitFor(const std::function<bool(const State&)>& done, std::chrono::milliseconds most) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, most, [&] {
    return done(State{connected_, lines_.size(), dropped_, clamped_, messages_});
  });
}

}  // namespace homeport
