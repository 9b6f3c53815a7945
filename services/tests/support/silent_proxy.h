// A forwarding TCP proxy for a test, on a free loopback port in front of another
// (a broker), that can be told to stop answering in either of the two ways a network
// fails: silent (every connection held open and new ones taken, nothing passed either
// way: a broker that accepts and then says nothing), or a black hole (every
// connection cut, new ones never answered, not even their SYN: an address where
// nothing is). Told to forward again at will; stopped with the test.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace homeport::testing {

class SilentProxy {
 public:
  enum class Mode { forwarding, silent, blackHole };

  explicit SilentProxy(int targetPort, Mode mode = Mode::forwarding) : target_(targetPort), wanted_(mode) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = loopback(0);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    ::listen(listener_, 16);
    apply(mode);
    thread_ = std::thread([this] { run(); });
  }
  ~SilentProxy() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    thread_.join();
    cutAll();
    for (const int fd : fillers_) ::close(fd);
    ::close(listener_);
  }
  SilentProxy(const SilentProxy&) = delete;
  SilentProxy& operator=(const SilentProxy&) = delete;

  // Returns once the proxy behaves so.
  void setMode(Mode mode) {
    std::unique_lock lock(mutex_);
    wanted_ = mode;
    applied_.wait(lock, [&] { return mode_ == mode; });
  }

  std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port); }

  int port = 0;

 private:
  static sockaddr_in loopback(int p) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(p));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }

  void cutAll() {
    for (const auto& [client, server] : pairs_) {
      ::close(client);
      if (server >= 0) ::close(server);
    }
    pairs_.clear();
  }

  // On the proxy's thread (or before it starts): nothing else touches the sockets.
  void apply(Mode mode) {
    if (mode == Mode::blackHole) {
      // A listener whose queue of connections not yet taken is full drops every SYN
      // that comes: with room for none, one connection of our own fills it.
      ::listen(listener_, 0);
      for (int i = 0; i < 2; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const sockaddr_in a = loopback(port);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        fillers_.push_back(fd);
      }
      cutAll();
    } else if (mode_ == Mode::blackHole) {
      ::listen(listener_, 16);
      for (const int fd : fillers_) ::close(fd);
      fillers_.clear();
    }
    if (mode == Mode::forwarding) {
      // Connections taken while silent were never joined to the other side.
      std::vector<std::pair<int, int>> kept;
      for (const auto& [client, server] : pairs_) {
        if (server >= 0) {
          kept.emplace_back(client, server);
        } else {
          ::close(client);
        }
      }
      pairs_ = std::move(kept);
    }
    mode_ = mode;
  }

  void run() {
    for (;;) {
      Mode mode;
      {
        const std::lock_guard lock(mutex_);
        if (stop_) return;
        if (wanted_ != mode_) apply(wanted_);
        mode = mode_;
      }
      applied_.notify_all();
      std::vector<pollfd> fds;
      if (mode != Mode::blackHole) fds.push_back({listener_, POLLIN, 0});
      if (mode == Mode::forwarding) {
        for (const auto& [client, server] : pairs_) {
          fds.push_back({client, POLLIN, 0});
          fds.push_back({server, POLLIN, 0});
        }
      }
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      const std::size_t polled = mode == Mode::forwarding ? pairs_.size() : 0;
      std::size_t i = 0;
      if (mode != Mode::blackHole && (fds[i++].revents & POLLIN) != 0) take(mode);
      std::vector<std::pair<int, int>> kept;
      for (std::size_t p = 0; p < pairs_.size(); ++p) {
        bool open = true;
        if (p < polled) {
          open = pass(fds[i].revents, pairs_[p].first, pairs_[p].second) &&
                 pass(fds[i + 1].revents, pairs_[p].second, pairs_[p].first);
          i += 2;
        }
        if (open) {
          kept.push_back(pairs_[p]);
        } else {
          ::close(pairs_[p].first);
          ::close(pairs_[p].second);
        }
      }
      pairs_ = std::move(kept);
    }
  }

  void take(Mode mode) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    int server = -1;
    if (mode == Mode::forwarding) {
      server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_in a = loopback(target_);
      if (::connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(server);
        ::close(client);
        return;
      }
    }
    pairs_.emplace_back(client, server);  // looked at from the next round
  }

  // Whatever `from` has goes to `to`; false once either end has closed.
  static bool pass(short revents, int from, int to) {
    if ((revents & (POLLIN | POLLHUP | POLLERR)) == 0) return true;
    char buffer[65536];
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n <= 0) return false;
    for (ssize_t sent = 0; sent < n;) {
      const ssize_t w = ::send(to, buffer + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
      if (w <= 0) return false;
      sent += w;
    }
    return true;
  }

  int target_;
  int listener_ = -1;
  std::vector<std::pair<int, int>> pairs_;  // client, server (-1: taken while silent)
  std::vector<int> fillers_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable applied_;
  Mode wanted_;
  Mode mode_ = Mode::forwarding;
  bool stop_ = false;
};

}  // namespace homeport::testing
