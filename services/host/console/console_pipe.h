// console_pipe: console commands read as they arrive from standard input ("-") or a
// named pipe, one a line, so that another program can drive the machine
// (`mosquitto_sub ... | homepanel --console -`, or a shell loop writing to a FIFO).
// Each line goes into the command queue; a wrong one is told on standard error with
// its number and skipped.
//
// Implemented features:
//   [x] a thread of its own that reads lines and never holds up the machine
//   [x] a named pipe stays open across its writers: each may come and go
//   [x] a pipe or file refused when it is another user's (root's aside) or writable
//       by its group or by others, checked on what was opened (a link is followed: the check is of what it led to)
//   [x] lines numbered from 1; a line longer than the longest command is refused
//   [x] stops with the run, also while it waits for a line
//   [x] paused while the machine's command queue is full, so that the writer waits
//       and no line is lost or kept in memory beyond the queue's bound
//   [ ] the end of standard input ends only the reading: the run goes on
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "events/command_queue.h"

namespace homeport {

class ConsolePipe {
 public:
  // Starts reading `source` ("-" for standard input, or the path of a named pipe or
  // a file). Nothing, with the reason in `error`, when it cannot be opened or others
  // could write to it.
  static std::unique_ptr<ConsolePipe> open(const std::string& source, CommandQueue& queue, std::string& error);
  ~ConsolePipe();
  ConsolePipe(const ConsolePipe&) = delete;
  ConsolePipe& operator=(const ConsolePipe&) = delete;

  static constexpr std::size_t kLongestLine = 4096;

 private:
  ConsolePipe(int fd, bool ownFd, CommandQueue& queue);
  void read();
  void take(std::string_view line);

  int fd_;
  bool ownFd_;
  int stopRead_ = -1;
  int stopWrite_ = -1;
  CommandQueue& queue_;
  int lineNumber_ = 0;
  std::thread reader_;
};

}  // namespace homeport
