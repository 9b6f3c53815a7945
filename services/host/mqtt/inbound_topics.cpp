#include "inbound_topics.h"

#include "machine.h"

namespace homeport {

InboundTopics::InboundTopics(const MqttSettings& settings, const PanelTopics& topics, Notice notice,
                             std::function<void()> changed)
    : topics_(topics),
      axes_(settings.axes),
      staleSeconds_(settings.staleSeconds),
      notice_(std::move(notice)),
      changed_(std::move(changed)) {}

std::vector<std::string> InboundTopics::subscriptions() const {
  std::vector<std::string> topics{topics_.axisSetFilter(), topics_.buttonSetFilter()};
  for (const AxisMapping& m : axes_) topics.push_back(m.topic);
  return topics;
}

// ---- the network thread ----

void InboundTopics::take(const std::string& topic, std::string_view payload) {
  if (const auto set = topics_.parseSet(topic)) {
    if (set->kind == SetTopic::Kind::axis) {
      takeAxis(topic, set->axis, decodeAxisPayload(payload));
      return;
    }
    const auto down = decodeButtonPayload(payload);
    if (set->kind == SetTopic::Kind::unknownButton) {
      faultOnce(topic, "no such button (A1, A2, B1, B2)");
    } else if (!down) {
      faultOnce(topic, "a button is down or up (also ON/OFF, 1/0)");
    } else {
      queue_.push(event::SetButton{set->button, *down});
      {
        const std::lock_guard lock(mutex_);
        ++messages_;
      }
      changed_();
    }
    return;
  }
  for (const AxisMapping& m : axes_) {
    if (m.topic == topic) takeAxis(topic, m.axis, decodeAxisPayload(payload, m.field, m.scale, m.offset));
  }
}

void InboundTopics::takeAxis(const std::string& topic, int axis, const AxisPayload& p) {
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
  }
  changed_();
  if (sayClamp) say("mqtt: " + topic + ": a value outside 0-255, clamped (each one is counted)");
}

void InboundTopics::faultOnce(const std::string& topic, const std::string& why) {
  {
    const std::lock_guard lock(mutex_);
    if (!faultsSaid_.insert(topic).second) return;
  }
  say("mqtt: " + topic + ": " + why + "; ignored (said once for this topic)");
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
    say("mqtt: axis " + std::to_string(a) + " has heard nothing for " + std::to_string(*staleSeconds_) +
        " s: read as disconnected");
  }
}

InboundTopics::Counts InboundTopics::counts() const {
  const std::lock_guard lock(mutex_);
  return {clamped_, messages_};
}

}  // namespace homeport
