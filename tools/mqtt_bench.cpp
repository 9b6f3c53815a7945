// mqtt_bench: how fast panels on one broker follow their sensors. For each panel id
// given, sets axis 0 through P/ID/axis/0/set RATE times a second for SECONDS, and
// times each value until the panel echoes it on P/ID/axis/0. Prints the delay's
// median, 99th percentile and maximum, and each second's median, so that a panel
// falling behind shows as a delay that grows.
//
//   mqtt_bench PORT PREFIX SECONDS RATE ID...
#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Panel {
  std::string setTopic;
  std::map<int, Clock::time_point> sent;  // value -> when it was set
  std::size_t coalesced = 0;              // set again before its echo came: a newer value came in the same input read
  std::vector<double> delays;             // ms
};

std::mutex mutex;
std::map<std::string, Panel*> byEcho;
std::vector<std::pair<double, double>> delays;  // (seconds since start, delay in ms)
Clock::time_point start;

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: mqtt_bench PORT PREFIX SECONDS RATE ID...\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string prefix = argv[2];
  const double seconds = std::atof(argv[3]);
  const int rate = std::atoi(argv[4]);
  std::vector<Panel> panels(static_cast<std::size_t>(argc - 5));
  for (int i = 5; i < argc; ++i) {
    Panel& p = panels[static_cast<std::size_t>(i - 5)];
    const std::string base = prefix + "/" + argv[i];
    p.setTopic = base + "/axis/0/set";
    byEcho[base + "/axis/0"] = &p;
  }
  mosquitto_lib_init();
  mosquitto* m = mosquitto_new(nullptr, true, nullptr);
  mosquitto_int_option(m, MOSQ_OPT_TCP_NODELAY, 1);
  mosquitto_message_callback_set(m, [](mosquitto*, void*, const mosquitto_message* msg) {
    const auto now = Clock::now();
    const std::lock_guard lock(mutex);
    const auto it = byEcho.find(msg->topic);
    if (it == byEcho.end() || msg->payloadlen == 0) return;
    const int value = std::atoi(
        std::string(static_cast<const char*>(msg->payload), static_cast<std::size_t>(msg->payloadlen)).c_str());
    auto& sent = it->second->sent;
    const auto s = sent.find(value);
    if (s == sent.end()) return;
    const double ms = std::chrono::duration<double, std::milli>(now - s->second).count();
    delays.emplace_back(std::chrono::duration<double>(s->second - start).count(), ms);
    it->second->delays.push_back(ms);
    // The values set before this one have been taken over by it.
    for (auto older = sent.begin(); older != sent.end();) {
      if (older->second < s->second) {
        ++it->second->coalesced;
        older = sent.erase(older);
      } else {
        ++older;
      }
    }
    sent.erase(s);
  });
  if (mosquitto_connect(m, "127.0.0.1", port, 60) != MOSQ_ERR_SUCCESS) {
    std::fprintf(stderr, "mqtt_bench: no broker on port %d\n", port);
    return 1;
  }
  mosquitto_subscribe(m, nullptr, (prefix + "/+/axis/0").c_str(), 0);
  mosquitto_loop_start(m);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // Values run 10..249 and never repeat within a panel's last 240 changes.
  start = Clock::now();
  const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
  const long total = static_cast<long>(seconds * rate);
  std::size_t published = 0;
  for (long n = 0; n < total; ++n) {
    std::this_thread::sleep_until(start + step * n);
    const int value = 10 + static_cast<int>(n % 240);
    for (Panel& p : panels) {
      const std::string payload = std::to_string(value);
      {
        const std::lock_guard lock(mutex);
        p.sent[value] = Clock::now();
      }
      mosquitto_publish(m, nullptr, p.setTopic.c_str(), static_cast<int>(payload.size()), payload.data(), 0, false);
      ++published;
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  mosquitto_disconnect(m);
  mosquitto_loop_stop(m, false);

  const std::lock_guard lock(mutex);
  std::vector<double> all;
  std::map<int, std::vector<double>> perSecond;
  for (const auto& [at, ms] : delays) {
    all.push_back(ms);
    perSecond[static_cast<int>(at)].push_back(ms);
  }
  std::size_t unanswered = 0, coalesced = 0;
  double worstMedian = 0, worstP99 = 0;
  for (const Panel& p : panels) {
    unanswered += p.sent.size();
    coalesced += p.coalesced;
    worstMedian = std::max(worstMedian, percentile(p.delays, 0.5));
    worstP99 = std::max(worstP99, percentile(p.delays, 0.99));
  }
  std::printf("panels %zu, %d changes a second each, %.0f s: %zu values set, %zu echoed, %zu overtaken by the next "
              "value before their echo, %zu never answered\n",
              panels.size(), rate, seconds, published, all.size(), coalesced, unanswered);
  std::printf("delay from set to echo: median %.2f ms, 99th percentile %.2f ms, max %.2f ms\n", percentile(all, 0.5),
              percentile(all, 0.99), percentile(all, 1.0));
  std::printf("worst panel: median %.2f ms, 99th percentile %.2f ms\n", worstMedian, worstP99);
  std::printf("median by second:");
  for (const auto& [s, v] : perSecond) std::printf(" %.2f", percentile(v, 0.5));
  std::printf(" ms\n");
  return 0;
}
