// command_queue: commands that come from outside the machine's own thread — a person
// at the console, a pipe, the house's broker — in the one grammar of the scripts
// ("axis 0 72", "button A1 down", "printer offline"), handed to the machine at its
// next input read and carried out at the machine's time then. A run driven this way
// is not repeatable: what it does depends on when each command arrived.
//
// Implemented features:
//   [x] lines parsed where they are pushed, so a wrong line is told to its sender
//   [x] any thread may push; the machine's thread takes them in the order pushed
//   [x] a callback on each push, for a host that sleeps until something happens
//   [ ] no time of its own: a command takes effect when the machine next reads input
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "headless/script.h"
#include "host.h"

namespace homeport {

class CommandQueue final : public EventSource {
 public:
  // Parses one command line and queues it. Nothing for a good (or blank) line; for a
  // wrong one the message a script would get for it, and nothing is queued.
  std::optional<std::string> pushLine(std::string_view line);
  void push(EventAction action);

  // Called after each push, on the pushing thread (a host wakes its loop with it).
  void onPush(std::function<void()> wake);

  // On the machine's thread: carries out every queued command, oldest first.
  void deliverDue(Machine& machine) override;

 private:
  std::mutex mutex_;
  std::vector<EventAction> pending_;
  std::function<void()> wake_;
};

}  // namespace homeport
