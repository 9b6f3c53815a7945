// A CUPS server of the test's own: cupsd on a free loopback port, its configuration,
// spool, logs and state in the test's scratch folder (no system service), its queues
// printing into that folder through a backend of its own that keeps each job's
// document as a file, job-N.out. Stopped, and everything it made removed, at the end.
//
// Debian's cupsd alone carries no filter, so a queue whose device is a file: URI
// would pass its jobs to no program and write nothing; the backend takes the job's
// document as it came (a raw queue), which is what the test wants to read.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "patience.h"
#include "scratch_folder.h"
#include "server_process.h"

namespace homeport::testing {

inline bool cupsdInstalled() { return ::access("/usr/sbin/cupsd", X_OK) == 0; }

class CupsServer {
 public:
  explicit CupsServer(const std::string& name)
      : dir(std::filesystem::temp_directory_path() / ("homeport-cups-" + name + "-" + std::to_string(::getpid()))) {
    port = freeLoopbackPort();
    for (const char* sub : {"conf", "bin/backend", "bin/daemon", "spool", "cache", "state", "tmp", "log", "out"}) {
      std::filesystem::create_directories(dir / sub);
    }
    // cupsd runs its backends through its own helper, found beside them.
    std::filesystem::create_symlink("/usr/lib/cups/daemon/cups-exec", dir / "bin/daemon/cups-exec");
    const auto backend = dir / "bin/backend/keep";
    std::ofstream(backend) << "#!/bin/sh\n"
                              "# Keeps each job's document in the folder its device URI names.\n"
                              "if [ $# -eq 0 ]; then echo 'direct keep \"Unknown\" \"a folder\"'; exit 0; fi\n"
                              "dir=${DEVICE_URI#keep:}\n"
                              "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$dir/job-$1.part\"\n"
                              "mv \"$dir/job-$1.part\" \"$dir/job-$1.out\"\n";
    // Mode 0700: cupsd runs it as root, who may write in the test's folder.
    ::chmod(backend.c_str(), 0700);
    ::chmod(dir.c_str(), 0755);
    std::ofstream(dir / "conf/cupsd.conf") << "Listen 127.0.0.1:" << port << "\nLogLevel warn\nBrowsing No\n"
                                           << "DefaultAuthType None\n<Location />\n  Order allow,deny\n"
                                           << "  Allow all\n</Location>\n";
    std::ofstream files(dir / "conf/cups-files.conf");
    files << "ServerRoot " << (dir / "conf").string() << "\nServerBin " << (dir / "bin").string() << "\n";
    for (const auto& [key, sub] :
         {std::pair{"RequestRoot", "spool"}, {"CacheDir", "cache"}, {"StateDir", "state"}, {"TempDir", "tmp"}}) {
      files << key << " " << (dir / sub).string() << "\n";
    }
    for (const char* log : {"AccessLog", "ErrorLog", "PageLog"})
      files << log << " " << (dir / "log/log").string() << "\n";
    files.close();
    start();
  }
  ~CupsServer() { stop(); }
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  // The server for libcups and the CUPS commands: CUPS_SERVER names it.
  std::string address() const { return "127.0.0.1:" + std::to_string(port); }

  // A CUPS command (lpadmin, cupsdisable, ...) against this server; its status.
  int command(const std::string& line) const {
    return std::system(
        ("CUPS_SERVER=" + address() + " " + line + " >>" + (dir / "log/commands").string() + " 2>&1").c_str());
  }
  // A queue that keeps each job in out/, accepting jobs and enabled.
  void addQueue(const std::string& queue) const {
    if (command("lpadmin -p " + queue + " -v keep:" + (dir / "out").string() + " -E") != 0) {
      throw std::runtime_error("lpadmin could not make the queue " + queue + "; see " + (dir / "log").string());
    }
  }

  // The documents of the jobs printed so far, in the order of their ids.
  std::vector<std::filesystem::path> jobs() const {
    std::vector<std::pair<int, std::filesystem::path>> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out")) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("job-") && name.ends_with(".out"))
        found.emplace_back(std::stoi(name.substr(4)), entry.path());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::filesystem::path> out;
    for (auto& f : found) out.push_back(f.second);
    return out;
  }

  std::filesystem::path dir;

 private:
  ScratchFolder folder_{dir};

 public:
  int port = 0;

 private:
  void start() {
    // Started once it answers on its port and says so to lpstat.
    process_.start(
        {"/usr/sbin/cupsd", "-f", "-c", (dir / "conf/cupsd.conf").string(), "-s",
         (dir / "conf/cups-files.conf").string()},
        (dir / "log/cupsd.out").string(), "cupsd", (dir / "log").string(),
        [this] { return portAnswers(port) && command("lpstat -r") == 0; }, std::chrono::milliseconds(20));
  }

  void stop() { process_.stop(); }

  ServerProcess process_;
};

}  // namespace homeport::testing
