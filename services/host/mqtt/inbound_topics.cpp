#include "inbound_topics.h"

#include <algorithm>
#include <cstdio>

#include "events/grammar.h"
#include "machine.h"

namespace homeport {

namespace {

// A topic that a stranger chose, as a line on standard error can show it.
std::string shownTopic(std::string_view topic) {
  constexpr std::size_t kMost = 100;
  std::string out;
  for (const char c : topic.substr(0, kMost)) out += (c >= 32 && c < 127) ? c : '?';
  return topic.size() > kMost ? out + "..." : out;
}

// A word for a shell, in single quotes.
std::string shellWord(std::string_view text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Seconds as a person writes them: "5", "2.5", "0.3".
std::string secondsText(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9f", seconds);
  std::string out(text);
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

}  // namespace

InboundTopics::InboundTopics(const MqttSettings& settings, const PanelTopics& topics, Notice notice,
                             std::function<void()> changed)
    : topics_(topics),
      broker_(settings.broker),
      axes_(settings.axes),
      staleSeconds_(settings.staleSeconds),
      notice_(std::move(notice)),
      changed_(std::move(changed)) {
  queue_.onFirstDrop([this] {
    say("mqtt: more than " + std::to_string(CommandQueue::kMostWaiting) +
        " messages wait for the machine, which has read no input meanwhile; the oldest are dropped (and counted)");
  });
}

std::vector<std::string> InboundTopics::subscriptions() const {
  std::vector<std::string> topics{topics_.axisSetFilter(), topics_.buttonSetFilter(), topics_.printerStateSet()};
  for (const AxisMapping& m : axes_) topics.push_back(m.topic);
  return topics;
}

// ---- the network thread ----

void InboundTopics::take(const std::string& topic, std::string_view payload, bool retained) {
  const auto set = topics_.parseSet(topic);
  if (set && set->kind == SetTopic::Kind::unknownButton) {
    unknownButton(topic);
    return;
  }
  const bool mapped = std::any_of(axes_.begin(), axes_.end(), [&](const AxisMapping& m) { return m.topic == topic; });
  if (!set && !mapped) return;
  // Before anything reads it: a payload of megabytes is no sensor's.
  if (payload.size() > kLongestPayload) {
    faultOnce(topic, Fault::tooLong,
              "a payload of " + std::to_string(payload.size()) + " bytes, longer than the " +
                  std::to_string(kLongestPayload) + " a message may have; ignored (said once for this topic)");
    return;
  }
  if (set) {
    // Home Assistant and the other panels send commands without retain; one kept
    // by the broker would be carried out again at each reconnect, over whatever
    // has been set since.
    if (retained) {
      faultOnce(topic, Fault::retained,
                "a retained command, kept by the broker from before, is ignored: a command is not state (said "
                "once for this topic); to clear it: mosquitto_pub -h " +
                    broker_.host + " -p " + std::to_string(broker_.port) + " -r -n -t " + shellWord(topic));
      return;
    }
    if (set->kind == SetTopic::Kind::axis) {
      takeAxis(topic, set->axis, decodeAxisPayload(payload));
    } else if (set->kind == SetTopic::Kind::printerState) {
      if (const auto state = printerStateNamed(payload)) {
        queued(event::SetPrinter{*state});
      } else {
        faultOnce(topic, Fault::payload,
                  "a printer state is ready, offline, fault or paper-out; ignored (said once for this topic)");
      }
    } else if (const auto button = decodeButtonPayload(payload)) {
      if (*button == ButtonPayload::tap) {
        queued(event::TapButton{set->button});
      } else {
        queued(event::SetButton{set->button, *button == ButtonPayload::down});
      }
    } else {
      faultOnce(topic, Fault::payload,
                "a button is down or up (also ON/OFF, 1/0), or tap; ignored (said once for this topic)");
    }
    return;
  }
  for (const AxisMapping& m : axes_) {
    if (m.topic == topic) takeAxis(topic, m.axis, decodeAxisPayload(payload, m.field, m.scale, m.offset));
  }
}

void InboundTopics::queued(EventAction action) {
  queue_.push(std::move(action));
  {
    // Counted once queued, so that whoever waits for the count finds it there.
    const std::lock_guard lock(mutex_);
    ++messages_;
  }
  changed_();
}

void InboundTopics::takeAxis(const std::string& topic, int axis, const AxisPayload& p) {
  if (!p.understood) {
    faultOnce(topic, Fault::payload, p.why + "; ignored (said once for this topic)");
    return;
  }
  queue_.push(event::SetAxis{axis, p.value});
  bool sayClamp = false;
  {
    // Counted once queued, so that whoever waits for the count finds it there.
    const std::lock_guard lock(mutex_);
    const auto i = static_cast<std::size_t>(axis);
    lastHeard_[i] = SteadyClock::now();
    ++heard_[i];
    staleApplied_[i] = false;
    ++messages_;
    if (p.clamped) {
      ++clamped_;
      sayClamp = clampSaid_.insert(topic).second;
    }
  }
  changed_();
  if (sayClamp) say("mqtt: " + topic + ": a value outside 0-255, clamped (each one is counted)");
}

void InboundTopics::faultOnce(const std::string& topic, Fault fault, const std::string& why) {
  {
    const std::lock_guard lock(mutex_);
    if (!faultsSaid_.insert({fault, topic}).second) return;
  }
  say("mqtt: " + topic + ": " + why);
}

void InboundTopics::unknownButton(const std::string& topic) {
  {
    const std::lock_guard lock(mutex_);
    if (unknownButtonSaid_) return;
    unknownButtonSaid_ = true;
  }
  say("mqtt: " + shownTopic(topic) +
      ": no such button (A1, A2, B1, B2); ignored, as every other unknown name will be (said once for them all)");
}

// ---- the machine's thread ----

void InboundTopics::deliverDue(Machine& machine) {
  silenceStale();
  // A message queued while its axis was found silent came after the silence: it is
  // carried out last, and the axis reads its value.
  silenced_.deliverDue(machine);
  queue_.deliverDue(machine);
}

void InboundTopics::silenceStale() {
  if (!staleSeconds_) return;
  const auto most = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(*staleSeconds_));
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
    silenced_.push(event::SetAxis{static_cast<int>(a), std::nullopt});
    say("mqtt: axis " + std::to_string(a) + " has heard nothing for " + secondsText(*staleSeconds_) +
        " s: read as disconnected");
  }
}

std::array<std::size_t, 4> InboundTopics::heard() const {
  const std::lock_guard lock(mutex_);
  return heard_;
}

InboundTopics::Counts InboundTopics::counts() const {
  const std::size_t dropped = queue_.dropped();
  const std::lock_guard lock(mutex_);
  return {clamped_, messages_, dropped};
}

}  // namespace homeport
