// A real mosquitto broker for a test: on a free loopback port, with a config file of
// its own in a temp folder (no system service), stopped and started again at will;
// and a probe, a client that publishes and keeps every message it is sent.
//
// A broker counts as started once it says so itself, not when the port answers (a
// broker that cannot listen there ends at once).
#pragma once

#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "patience.h"
#include "scratch_folder.h"
#include "server_process.h"

namespace homeport::testing {

class MqttBroker {
 public:
  // `extraConfig` goes into the config file after the listener (a password file, ...),
  // with @DIR@ standing for the broker's folder; without `startNow` the test puts
  // what it names there first, then calls start().
  explicit MqttBroker(const std::string& name, std::string extraConfig = "allow_anonymous true\n", bool startNow = true)
      : dir(std::filesystem::temp_directory_path() / ("homeport-broker-" + name + "-" + std::to_string(::getpid()))),
        extra_(std::move(extraConfig)) {
    port = freeLoopbackPort();
    for (auto at = extra_.find("@DIR@"); at != std::string::npos; at = extra_.find("@DIR@")) {
      extra_.replace(at, 5, dir.string());
    }
    if (startNow) start();
  }
  ~MqttBroker() { stop(); }
  MqttBroker(const MqttBroker&) = delete;
  MqttBroker& operator=(const MqttBroker&) = delete;

  void start() {
    writeConfig();
    const std::string conf = (dir / "mosquitto.conf").string();
    const std::string log = (dir / "broker.log").string();
    std::error_code ec;
    const auto logged = std::filesystem::exists(log) ? std::filesystem::file_size(log, ec) : 0;
    // What this start has logged: "... running" once it listens.
    const auto running = [&] {
      std::ifstream in(log);
      in.seekg(static_cast<std::streamoff>(logged));
      std::stringstream since;
      since << in.rdbuf();
      return since.str().find(" running") != std::string::npos;
    };
    process_.start(
        {"mosquitto", "-c", conf}, log, "mosquitto", (dir / "broker.log").string(),
        [&] { return running() && portAnswers(port); }, std::chrono::milliseconds(10));
  }

  void stop() { process_.stop(); }

  std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port); }

  std::filesystem::path dir;

 private:
  ScratchFolder folder_{dir};

 public:
  int port = 0;

 private:
  void writeConfig() {
    // Run as root, mosquitto would become the user "mosquitto", who may not write here.
    const passwd* me = ::getpwuid(::getuid());
    std::ofstream(dir / "mosquitto.conf") << "listener " << port << " 127.0.0.1\n"
                                          << "user " << (me != nullptr ? me->pw_name : "root") << "\n"
                                          << "persistence true\npersistence_location " << dir.string() << "/\n"
                                          << extra_;
  }

 private:
  std::string extra_;
  ServerProcess process_;
};

struct MqttMessage {
  std::string topic;
  std::string payload;
  bool retained = false;
};

// A client of the broker that keeps what it is sent. With a `sessionId` its session
// outlives a broker restart (QoS 1, no clean start), so that nothing sent meanwhile
// is lost to it.
class MqttProbe {
 public:
  MqttProbe(int port, std::vector<std::string> topics, const std::string& sessionId = "") : topics_(std::move(topics)) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(sessionId.empty() ? nullptr : sessionId.c_str(), sessionId.empty(), this);
    mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void* self, int rc) {
      auto& p = *static_cast<MqttProbe*>(self);
      if (rc != 0) return;
      for (const auto& t : p.topics_) mosquitto_subscribe(m, nullptr, t.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
      auto& p = *static_cast<MqttProbe*>(self);
      const std::lock_guard lock(p.mutex_);
      ++p.subscribed_;
      p.changed_.notify_all();
    });
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
      auto& p = *static_cast<MqttProbe*>(self);
      const std::lock_guard lock(p.mutex_);
      p.messages_.push_back({m->topic,
                             std::string(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen)),
                             m->retain});
      p.changed_.notify_all();
    });
    mosquitto_publish_callback_set(mosq_, [](mosquitto*, void* self, int mid) {
      auto& p = *static_cast<MqttProbe*>(self);
      const std::lock_guard lock(p.mutex_);
      p.acknowledged_.push_back(mid);
      p.changed_.notify_all();
    });
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    mosquitto_connect(mosq_, "127.0.0.1", port, 30);
    mosquitto_loop_start(mosq_);
    waitUntil([this] { return subscribed_ >= topics_.size(); });
  }
  ~MqttProbe() {
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
  }
  MqttProbe(const MqttProbe&) = delete;
  MqttProbe& operator=(const MqttProbe&) = delete;

  void publish(const std::string& topic, const std::string& payload, bool retain = false) {
    mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, retain);
  }

  // Returns once the broker has taken everything this probe sent before, its
  // acknowledgements of messages included: the broker answers a client in order.
  bool sync() {
    int mid = 0;
    mosquitto_publish(mosq_, &mid, "homeport-test/sync", 0, nullptr, 1, false);
    return waitUntil([&] { return std::find(acknowledged_.begin(), acknowledged_.end(), mid) != acknowledged_.end(); });
  }

  std::vector<MqttMessage> messages() const {
    const std::lock_guard lock(mutex_);
    return messages_;
  }
  // The payloads sent on `topic`, in order.
  std::vector<std::string> on(const std::string& topic) const {
    std::vector<std::string> out;
    for (const auto& m : messages()) {
      if (m.topic == topic) out.push_back(m.payload);
    }
    return out;
  }
  // The last payload on `topic`, empty if none came.
  std::string last(const std::string& topic) const {
    const auto all = on(topic);
    return all.empty() ? std::string() : all.back();
  }
  // Waits (in real time: ten seconds on an idle machine, longer on a busy one) until
  // the last payload on `topic` is `payload`.
  bool waitFor(const std::string& topic, const std::string& payload) {
    return waitUntil([&] {
      for (auto m = messages_.rbegin(); m != messages_.rend(); ++m) {
        if (m->topic == topic) return m->payload == payload;
      }
      return false;
    });
  }
  bool waitForCount(const std::string& topic, std::size_t count) {
    return waitUntil([&] {
      std::size_t n = 0;
      for (const auto& m : messages_) n += m.topic == topic ? 1 : 0;
      return n >= count;
    });
  }

 private:
  bool waitUntil(const std::function<bool()>& done) {
    Deadline deadline(std::chrono::seconds(10));
    std::unique_lock lock(mutex_);
    while (!done()) {
      if (deadline.passed()) return false;
      changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
    return true;
  }

  std::vector<std::string> topics_;
  mosquitto* mosq_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<MqttMessage> messages_;
  std::size_t subscribed_ = 0;
  std::vector<int> acknowledged_;
};

#ifdef HOMEPANEL_BIN
// homepanel run headless as a user starts it, beside a broker: `args` after
// --headless, standard error kept in DIR/stderr.txt.
struct Started {
  int status = -1;
  std::string errors;
};

inline Started runPanel(const std::string& args, const std::string& dir, const std::string& env = "") {
  const std::string cmd = env + " " + HOMEPANEL_BIN + " --headless " + args + " 2>" + dir + "/stderr.txt </dev/null";
  const int raw = std::system(cmd.c_str());
  std::ifstream in(dir + "/stderr.txt");
  std::stringstream s;
  s << in.rdbuf();
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, s.str()};
}
#endif

}  // namespace homeport::testing
