// A real server a test starts for itself (a broker, a print server): a free loopback
// port for it, and its process, its output kept in a log, counted as started once
// it says it is ready, and stopped with SIGTERM.
//
// The ports are chosen below the range the system hands out itself (for port 0 and
// for the far end of every outgoing connection), so that while tests run side by
// side nothing else takes a port between its choice and the server's listening on
// it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "patience.h"

namespace homeport::testing {

inline int freeLoopbackPort() {
  int systemsOwn = 32768;
  if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range) range >> systemsOwn;
  static std::mt19937 pick(std::random_device{}());
  std::uniform_int_distribution<int> below(10000, std::max(10001, systemsOwn - 1));
  for (int attempt = 0;; ++attempt) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // After many ports taken, whatever the system gives.
    a.sin_port = htons(static_cast<std::uint16_t>(attempt < 100 ? below(pick) : 0));
    const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    if (free) return ntohs(a.sin_port);
  }
}

inline bool portAnswers(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess() { stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Runs `argv` (a program found on PATH, or a path) with its output added to `log`,
  // and waits, asking every `poll`, until `ready` holds. Throws, naming the server
  // `name` and where to look, when it ends first or is not ready within 10 s.
  void start(const std::vector<std::string>& argv, const std::string& log, const std::string& name,
             const std::string& lookIn, const std::function<bool()>& ready, std::chrono::milliseconds poll) {
    pid_ = ::fork();
    if (pid_ == 0) {
      std::freopen(log.c_str(), "a", stdout);
      std::freopen(log.c_str(), "a", stderr);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      std::_Exit(127);
    }
    Deadline deadline(std::chrono::seconds(10));
    while (!ready()) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error(name + " did not start; see " + lookIn);
      }
      if (deadline.passed()) throw std::runtime_error(name + " does not answer");
      std::this_thread::sleep_for(poll);
    }
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace homeport::testing
