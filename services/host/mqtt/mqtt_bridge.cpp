/*
 * Joins the panel to the house's broker by wiring three parts: inbound topics, the connection and
 * the watcher of the machine. Messages arrive on the connection's network thread and are queued,
 * then reach the machine when its own thread calls deliverDue, which afterwards publishes what the
 * machine shows. start() stores the discovery configs before opening the connection, and finish()
 * flushes the watcher before closing it. State changes reported by the parts wake waitFor through
 * one mutex and condition variable.
 */
#include "mqtt_bridge.h"

#include <algorithm>
#include <cmath>

#include "discovery.h"
#include "events/grammar.h"
#include "machine.h"

namespace homeport {

namespace {

// A panel without an id of its own goes by its program's name.
MqttSettings named(MqttSettings settings, const std::string& program) {
  if (settings.id.empty()) settings.id = program;
  return settings;
}

// The result views one of the arguments without copying, so callers turn it into a std::string at
// once.
std::string_view either(std::string_view label, std::string_view words) { return label.empty() ? words : label; }

// The sensor topics, and with discovery Home Assistant's status for its birth message.
std::vector<std::string> subscriptionsOf(const InboundTopics& inbound, const MqttSettings& settings) {
  std::vector<std::string> all = inbound.subscriptions();
  if (settings.discovery) all.push_back(discoveryStatusTopic());
  return all;
}

}  // namespace

std::vector<DiscoveryConfig> MqttBridge::discoveryConfigsOf(const MqttSettings& panelSettings,
                                                           const Subject& subject) {
  // Naming again changes nothing for settings that already have an id, so a bridge's own settings
  // and raw ones give the same topics.
  const MqttSettings settings = named(panelSettings, subject.program);
  const PanelTopics topics(settings.prefix, settings.id);
  const Wiring& w = subject.wiring;
  DiscoverySubject d;
  d.base = topics.base();
  d.id = settings.id;
  d.program = subject.program;
  d.version = subject.version;
  // Unwired slots are skipped but the rest keep their numbers: with only axes 0 and 2 wired, the
  // entries carry 0 and 2.
  for (int a = 0; a < 4; ++a) {
    const auto i = static_cast<std::size_t>(a);
    if (w.axes[i].empty()) continue;
    d.axes.push_back({a, std::string(either(w.axisLabels[i], w.axes[i])), std::string(w.axisUnits[i])});
  }
  for (int n = 0; n < 4; ++n) {
    const auto i = static_cast<std::size_t>(n);
    if (w.buttons[i].empty()) continue;
    d.buttons.push_back({std::string(buttonName(static_cast<Button>(n))),
                         std::string(either(w.buttonLabels[i], w.buttons[i])), std::string(w.buttonKinds[i]),
                         w.momentary[i]});
  }
  for (const WiredLamp& lamp : w.lamps) {
    // The snake-case name is the level; without a label, the words shown are the same with spaces,
    // so "night_light" reads "night light".
    const std::string level = snakeCase(lamp.name);
    std::string words = level;
    for (char& c : words) c = c == '_' ? ' ' : c;
    d.lamps.push_back({level, lamp.label.empty() ? words : std::string(lamp.label), std::string(lamp.kind)});
  }
  for (const WiredState& state : w.states) {
    // The off value is whichever of the pair `on` is not: with shown "open", otherwise "closed"
    // and on "open", off is "closed".
    const std::string_view off = state.on == state.shown ? state.otherwise : state.shown;
    d.states.push_back({std::string(state.level), std::string(state.label), std::string(state.kind),
                        std::string(state.on), std::string(off)});
  }
  if (w.phase) {
    d.phases = {"day", "night"};
    if (!w.phase->wakeUpBanner.empty()) d.phases.push_back("wake-up");
  }
  d.printer = subject.printer && w.prints;
  d.picture = settings.screen;
  // Home Assistant takes whole seconds; it never marks a sensor stale before the bridge does.
  if (settings.staleSeconds) d.expireAfter = std::max(1, static_cast<int>(std::ceil(*settings.staleSeconds)));
  return discoveryConfigs(d);
}

// Members initialise in declaration order: settings_ reads the program's name before subject_ is
// moved from, and inbound_ exists before its subscriptions are asked for. The connection's
// callbacks cannot run until open() starts the network thread.
MqttBridge::MqttBridge(const MqttSettings& settings, Subject subject, Notice notice)
    : settings_(named(settings, subject.program)),
      subject_(std::move(subject)),
      topics_(settings_.prefix, settings_.id),
      notice_(std::move(notice)),
      inbound_(settings_, topics_, notice_, [this] { changed(); }),
      connection_(
          settings_, topics_, subscriptionsOf(inbound_, settings_),
          [this](const std::string& topic, std::string_view payload, bool retained) {
            if (settings_.discovery && topic == discoveryStatusTopic()) {
              // Runs on the network thread with the connection's mutex free, which republishIn
              // needs to lock. It only notes a time; the thread's loop publishes later.
              if (const auto wait = birth_.answer(payload, retained)) connection_.republishIn(*wait);
            }
            inbound_.take(topic, payload, retained);
          },
          notice_, [this] { changed(); }),
      watcher_(topics_, subject_.wiring, subject_.printer, settings_.screen, connection_) {}

std::unique_ptr<MqttBridge> MqttBridge::start(const MqttSettings& settings, Subject subject, std::string& error,
                                              Notice notice) {
  std::unique_ptr<MqttBridge> b(new MqttBridge(settings, std::move(subject), std::move(notice)));
  if (b->settings_.discovery) {
    // Retained like the panel's own state, so that they go out at the first connect.
    for (auto& config : discoveryConfigsOf(b->settings_, b->subject_)) {
      b->connection_.retain(config.topic, std::move(config.payload));
    }
  }
  // An unreachable broker still counts as open; only refused credentials, a failed handshake or a
  // client that cannot be set up end here.
  if (!b->connection_.open(error)) return nullptr;
  return b;
}

MqttBridge::~MqttBridge() = default;

void MqttBridge::attach(Host& host, Machine& machine) {
  host.addSource(*this);
  machine.printer().addWatcher([this](std::uint8_t byte) { watcher_.printerByte(byte); });
}

void MqttBridge::deliverDue(Machine& machine) {
  inbound_.deliverDue(machine);
  // A house that takes a sensor not sent for a while as stale hears each value the
  // broker brought again, changed or not.
  if (settings_.staleSeconds) watcher_.heard(inbound_.heard());
  // Last, so that what the messages just delivered changed can go out in this same read.
  watcher_.observe(machine);
}

void MqttBridge::finish(std::chrono::milliseconds most) {
  // Before the connection's finish, which ends publishing for good: anything the watcher still
  // hands over must be among the lines waited for.
  watcher_.finish();
  connection_.finish(most);
}

void MqttBridge::changed() const {
  // Taken and let go, so that a waiter between its look at the state and its wait
  // cannot miss this.
  { const std::lock_guard lock(waitMutex_); }
  changed_.notify_all();
}

MqttBridge::State MqttBridge::state() const {
  const MqttConnection::Counts c = connection_.counts();
  const InboundTopics::Counts in = inbound_.counts();
  // Filled by position, so the order must match State's fields. The two counts are taken one after
  // the other, not at a single instant.
  return {c.connected, c.idTaken, c.linesWaiting, c.linesDropped, in.clamped, in.messages, in.dropped};
}

std::string MqttBridge::statusText() const {
  const State s = state();
  // Zero counts are left out: connected with 3 lines waiting and 2 values clamped gives "mqtt:
  // connected, 3 lines to send, 2 clamped".
  std::string text = s.connected ? "mqtt: connected"
                     : s.idTaken ? "mqtt: off, another panel has this id"
                                 : "mqtt: away, trying again";
  if (s.linesWaiting > 0) text += ", " + std::to_string(s.linesWaiting) + " lines to send";
  if (s.linesDropped > 0) text += ", " + std::to_string(s.linesDropped) + " dropped";
  if (s.clamped > 0) text += ", " + std::to_string(s.clamped) + " clamped";
  if (s.messagesDropped > 0) text += ", " + std::to_string(s.messagesDropped) + " messages dropped";
  return text;
}

bool MqttBridge::waitFor(const std::function<bool(const State&)>& done, std::chrono::milliseconds most) const {
  std::unique_lock lock(waitMutex_);
  // `done` runs with waitMutex_ held, and state() then takes the connection's lock. A part calling
  // changed() while holding its own lock would take them in the opposite order and could deadlock.
  // On timeout the result is the last check of `done`.
  return changed_.wait_for(lock, most, [&] { return done(state()); });
}

}  // namespace homeport
