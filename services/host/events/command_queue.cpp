/*
 * Passes commands from the pushing threads to the machine's thread through one bounded deque,
 * guarded by a mutex. A push parses or takes a command, makes room by dropping the oldest if it
 * must, and then runs the callbacks with the lock released. deliverDue empties the deque in one
 * step, wakes threads waiting for room, and only then carries the commands out.
 */
#include "command_queue.h"

#include <cstdio>

#include "clock.h"
#include "events/grammar.h"
#include "machine.h"

namespace homeport {

std::optional<std::string> CommandQueue::pushLine(std::string_view line, std::string origin) {
  try {
    if (auto command = parseConsoleCommand(line)) push(std::move(*command), std::move(origin));
  } catch (const ScriptError& e) {
    return e.shownMessage();
  }
  return std::nullopt;
}

void CommandQueue::push(EventAction action, std::string origin) {
  push(ConsoleCommand{std::move(action), std::nullopt}, std::move(origin));
}

void CommandQueue::push(ConsoleCommand command, std::string origin) {
  std::function<void()> wake;
  std::function<void()> tell;
  bool firstDrop = false;
  bool first = false;
  {
    const std::lock_guard lock(mutex_);
    first = pending_.empty();
    if (pending_.size() >= most_ && !pending_.empty()) {
      pending_.pop_front();
      // The old count is tested, so only the first drop in the queue's life is told; later ones
      // are just counted.
      firstDrop = dropped_++ == 0;
      tell = firstDrop_;
    }
    pending_.push_back({std::move(command), std::move(origin)});
    // Copied under the lock and called after it, so that a callback may itself push or call
    // dropped() without deadlock.
    wake = wake_;
  }
  if (firstDrop) {
    if (tell) {
      tell();
    } else {
      std::fprintf(stderr, "more than %zu commands wait for the machine; the oldest are dropped (and counted)\n",
                   most_);
    }
  }
  if (wake) wake();
  // The first command waiting wakes the live clock, so that the machine takes it at
  // once; later ones go with it.
  if (first) wakeLiveClock();
}

void CommandQueue::onFirstDrop(std::function<void()> tell) {
  const std::lock_guard lock(mutex_);
  firstDrop_ = std::move(tell);
}

bool CommandQueue::waitForRoom(std::chrono::milliseconds most) {
  std::unique_lock lock(mutex_);
  // True reserves nothing: another thread may fill the room before the caller pushes.
  return taken_.wait_for(lock, most, [this] { return pending_.size() < most_; });
}

std::size_t CommandQueue::dropped() const {
  const std::lock_guard lock(mutex_);
  return dropped_;
}

void CommandQueue::onPush(std::function<void()> wake) {
  const std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

void CommandQueue::onReply(Reply reply) { reply_ = std::move(reply); }

void CommandQueue::deliverDue(Machine& machine) {
  std::deque<Queued> due;
  {
    const std::lock_guard lock(mutex_);
    if (pending_.empty()) return;
    // Commands pushed while these are carried out wait for the next call.
    due.swap(pending_);
  }
  taken_.notify_all();
  for (const Queued& q : due) {
    const ConsoleReply reply = carryOutAtConsole(q.command, machine, wiring_);
    if (!reply.fault && reply.page.empty()) continue;
    if (reply_) {
      reply_(q.origin, reply);
      continue;
    }
    if (reply.fault)
      std::fprintf(stderr, "%s%s%s\n", q.origin.c_str(), q.origin.empty() ? "" : ": ", reply.message.c_str());
    for (const std::string& line : reply.page) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
}

}  // namespace homeport
