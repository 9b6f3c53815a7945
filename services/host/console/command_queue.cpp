/*
 * Parses on the pushing thread and carries out on the machine's, with the mutex guarding the
 * pending list and the wake callback.
 */
#include "command_queue.h"

#include "headless/script_player.h"
#include "machine.h"

namespace homeport {

std::optional<std::string> CommandQueue::pushLine(std::string_view line) {
  try {
    if (auto action = parseCommand(line)) push(std::move(*action));
  } catch (const ScriptError& e) {
    return e.shownMessage();
  }
  return std::nullopt;
}

void CommandQueue::push(EventAction action) {
  std::function<void()> wake;
  {
    const std::lock_guard lock(mutex_);
    pending_.push_back(std::move(action));
    wake = wake_;
  }
  // Called on a copy with the lock released, so the callback may push again without deadlock.
  if (wake) wake();
}

void CommandQueue::onPush(std::function<void()> wake) {
  const std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

void CommandQueue::deliverDue(Machine& machine) {
  std::vector<EventAction> due;
  {
    const std::lock_guard lock(mutex_);
    if (pending_.empty()) return;
    // Taking the whole list lets the actions run unlocked; commands pushed meanwhile wait for the
    // next delivery.
    due.swap(pending_);
  }
  for (const EventAction& action : due) carryOut(action, machine.clock().now(), machine);
}

}  // namespace homeport
