// command_queue: commands that come from outside the machine's own thread — a pipe,
// the house's broker — in the console's grammar ("axis 0 72", "button A1 down",
// "printer offline", "show"), handed to the machine at its next input read and
// carried out at the machine's time then. A run driven this way is not repeatable:
// what it does depends on when each command arrived.
//
// Implemented features:
//   [x] lines parsed where they are pushed, so a wrong line is told to its sender
//   [x] any thread may push; the machine's thread takes them in the order pushed
//   [x] a callback on each push, for a host that sleeps until something happens
//   [x] replies (a dump that failed, the page of show) to a callback, named by the
//       command's origin; a failed dump ends nothing
//   [ ] no time of its own: a command takes effect when the machine next reads input
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/carry_out.h"
#include "host.h"
#include "program.h"

namespace homeport {

class CommandQueue final : public EventSource {
 public:
  using Reply = std::function<void(const std::string& origin, const ConsoleReply& reply)>;

  // Parses one command line and queues it, with `origin` ("console line 3") to name
  // it in its reply. Nothing for a good (or blank) line; for a wrong one the message
  // a script would get for it, and nothing is queued.
  std::optional<std::string> pushLine(std::string_view line, std::string origin = {});
  void push(EventAction action, std::string origin = {});
  void push(ConsoleCommand command, std::string origin = {});

  // Called after each push, on the pushing thread (a host wakes its loop with it).
  void onPush(std::function<void()> wake);
  // Called on the machine's thread with each reply worth telling. Without it, a fault
  // goes to standard error after its origin and a page to standard output.
  void onReply(Reply reply);
  // The program's sensors and buttons, by name, for show.
  void setWiring(const Wiring& wiring) { wiring_ = wiring; }

  // On the machine's thread: carries out every queued command, oldest first.
  void deliverDue(Machine& machine) override;

 private:
  struct Queued {
    ConsoleCommand command;
    std::string origin;
  };
  std::mutex mutex_;
  std::vector<Queued> pending_;
  std::function<void()> wake_;
  Reply reply_;
  Wiring wiring_;
};

}  // namespace homeport
