#include "console_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace homeport {

std::unique_ptr<ConsolePipe> ConsolePipe::open(const std::string& source, CommandQueue& queue, std::string& error) {
  if (source == "-") {
    // Read here and by the terminal's keyboard, a terminal's bytes would be split
    // between the two.
    if (::isatty(STDIN_FILENO) == 1) {
      error = "--console -: standard input is the terminal; there, Ctrl+] opens the console";
      return nullptr;
    }
    return std::unique_ptr<ConsolePipe>(new ConsolePipe(STDIN_FILENO, false, queue));
  }
  const std::string what = "--console " + source;
  // Opened before it is looked at, and looked at through the descriptor, so that what
  // is checked is what is read, wherever a link led (a process substitution's
  // /dev/fd/N is a link to the pipe). Without waiting: a named pipe with no writer
  // yet opens at once.
  int fd = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = what + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = what + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  std::string refusal;
  if (S_ISDIR(info.st_mode)) {
    refusal = "a folder, not a named pipe or a file";
  } else if (info.st_uid != ::geteuid() && info.st_uid != 0) {
    // Whoever can write to it drives the machine, and through its dumps writes files
    // as this user.
    refusal = "belongs to another user, who could send it commands; make a named pipe of your own (mkfifo -m 600 " +
              source + ")";
  } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    refusal = "writable by its group or by others, who could send it commands (chmod go-w " + source + ")";
  }
  if (!refusal.empty()) {
    error = what + ": " + refusal;
    ::close(fd);
    return nullptr;
  }
  if (S_ISFIFO(info.st_mode)) {
    // A named pipe is held open for writing too, so that it never reaches its end
    // between one writer and the next. Opened again by its path, it must still be
    // the pipe that was checked.
    const int both = ::open(source.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    struct stat again {};
    const bool same =
        both >= 0 && ::fstat(both, &again) == 0 && again.st_dev == info.st_dev && again.st_ino == info.st_ino;
    const int openError = errno;
    ::close(fd);
    if (!same) {
      if (both >= 0) ::close(both);
      error = what + ": " + (both >= 0 ? std::string("replaced while it was opened") : std::strerror(openError));
      return nullptr;
    }
    fd = both;
  }
  // The reader waits in poll(), as for standard input.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::unique_ptr<ConsolePipe>(new ConsolePipe(fd, true, queue));
}

ConsolePipe::ConsolePipe(int fd, bool ownFd, CommandQueue& queue) : fd_(fd), ownFd_(ownFd), queue_(queue) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) == 0) {
    stopRead_ = ends[0];
    stopWrite_ = ends[1];
  }
  reader_ = std::thread([this] { read(); });
}

ConsolePipe::~ConsolePipe() {
  if (stopWrite_ >= 0) {
    const char stop = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopWrite_, &stop, 1);
  }
  if (reader_.joinable()) reader_.join();
  for (const int fd : {stopRead_, stopWrite_}) {
    if (fd >= 0) ::close(fd);
  }
  if (ownFd_) ::close(fd_);
}

void ConsolePipe::read() {
  std::string pending;
  bool tooLong = false;
  char buffer[4096];
  // While the machine takes no input (a printer that holds it up, headless as live)
  // the queue fills; then the reading waits for room, so that the writer waits in
  // its turn and nothing is lost, rather than the lines gathering in memory. False
  // when the run stops meanwhile.
  auto roomForOne = [this] {
    while (!queue_.waitForRoom(std::chrono::milliseconds(100))) {
      pollfd stop{stopRead_, POLLIN, 0};
      if (stopRead_ >= 0 && ::poll(&stop, 1, 0) > 0) return false;
    }
    return true;
  };
  for (;;) {
    pollfd watch[2] = {{fd_, POLLIN, 0}, {stopRead_, POLLIN, 0}};
    if (::poll(watch, stopRead_ >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((watch[1].revents & POLLIN) != 0) return;
    if (watch[0].revents == 0) continue;
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
      if (buffer[i] != '\n') {
        if (pending.size() < kLongestLine) {
          pending += buffer[i];
        } else {
          tooLong = true;
        }
        continue;
      }
      ++lineNumber_;
      if (tooLong) {
        std::fprintf(stderr, "console line %d: longer than %zu bytes; skipped\n", lineNumber_, kLongestLine);
      } else {
        if (!roomForOne()) return;
        take(pending);
      }
      pending.clear();
      tooLong = false;
    }
  }
  // The last line may lack its line end.
  if (!pending.empty() && !tooLong && roomForOne()) {
    ++lineNumber_;
    take(pending);
  }
}

void ConsolePipe::take(std::string_view line) {
  const std::string origin = "console line " + std::to_string(lineNumber_);
  if (const auto fault = queue_.pushLine(line, origin))
    std::fprintf(stderr, "%s: %s\n", origin.c_str(), fault->c_str());
}

}  // namespace homeport
