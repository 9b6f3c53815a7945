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
//   [x] bounded, headless as live: beyond the most that may wait the oldest command
//       is dropped and counted, said once; a source that may wait for room (a pipe)
//       is paused instead, and loses nothing
//   [ ] no time of its own: a command takes effect when the machine next reads input
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "events/carry_out.h"
#include "host.h"
#include "program.h"

namespace homeport {

class CommandQueue final : public EventSource {
 public:
  using Reply = std::function<void(const std::string& origin, const ConsoleReply& reply)>;

  // The most commands waiting for the machine. The machine takes them all at each
  // input read, so only a machine held up for long (a printer that does not take
  // its characters) lets them gather; beyond this many the oldest go.
  static constexpr std::size_t kMostWaiting = 10'000;

  explicit CommandQueue(std::size_t most = kMostWaiting) : most_(most) {}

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
  // Called once, on the pushing thread, when a push first drops the oldest command.
  // Without it, a line on standard error says so.
  void onFirstDrop(std::function<void()> tell);

  // Waits until a command can be pushed without dropping one, at most `most`;
  // whether it can. For a source that would rather wait than lose a command.
  bool waitForRoom(std::chrono::milliseconds most);
  // Commands dropped so far, the oldest ones of a full queue.
  std::size_t dropped() const;

  // On the machine's thread: carries out every queued command, oldest first.
  void deliverDue(Machine& machine) override;

 private:
  struct Queued {
    ConsoleCommand command;
    std::string origin;
  };
  const std::size_t most_;
  mutable std::mutex mutex_;
  std::condition_variable taken_;  // the machine has taken what was waiting
  std::deque<Queued> pending_;
  std::size_t dropped_ = 0;
  std::function<void()> wake_;
  std::function<void()> firstDrop_;
  Reply reply_;
  Wiring wiring_;
};

}  // namespace homeport
