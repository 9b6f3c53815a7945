// mqtt_bench: how fast panels on one broker follow their sensors. For each panel id
// given, sets axis 0 through P/ID/axis/0/set RATE times a second for SECONDS, and
// times each value until the panel echoes it on P/ID/axis/0. Prints the delay's
// median, 99th percentile and maximum, and each second's median, so that a panel
// falling behind shows as a delay that grows; and the harness's own share of a core,
// so that a figure that measures the harness rather than the panels shows as such.
//
// The panels are shared among CLIENTS connections (one for every 25 panels unless
// given), each with a thread that publishes and a network thread of its own, so
// that one client's socket and one core do not set the pace of 200 panels.
//
//   mqtt_bench [--clients N] PORT PREFIX SECONDS RATE ID...
#include <mosquitto.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPanelsPerClient = 25;

struct Panel {
  std::string setTopic;
  std::string echoTopic;
  std::map<int, Clock::time_point> sent;  // value -> when it was set
  std::size_t coalesced = 0;              // set again before its echo came: a newer value came in the same input read
  std::vector<double> delays;             // ms
};

// One connection to the broker and the panels it sets and hears; its lock is its own,
// so that clients never wait for one another.
struct Client {
  std::vector<Panel*> panels;
  std::map<std::string, Panel*> byEcho;
  std::mutex mutex;
  std::vector<std::pair<double, double>> delays;  // (seconds since start, delay in ms)
  mosquitto* connection = nullptr;
  std::size_t published = 0;
};

Clock::time_point start;

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

double processorSeconds() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

void heard(mosquitto*, void* user, const mosquitto_message* msg) {
  const auto now = Clock::now();
  Client& client = *static_cast<Client*>(user);
  const std::lock_guard lock(client.mutex);
  const auto it = client.byEcho.find(msg->topic);
  if (it == client.byEcho.end() || msg->payloadlen == 0) return;
  const int value =
      std::atoi(std::string(static_cast<const char*>(msg->payload), static_cast<std::size_t>(msg->payloadlen)).c_str());
  auto& sent = it->second->sent;
  const auto s = sent.find(value);
  if (s == sent.end()) return;
  const double ms = std::chrono::duration<double, std::milli>(now - s->second).count();
  client.delays.emplace_back(std::chrono::duration<double>(s->second - start).count(), ms);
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
}

// Values run 10..249 and never repeat within a panel's last 240 changes, so a delay
// of more than 240 changes reads short.
void publish(Client& client, int rate, double seconds) {
  const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
  const long total = static_cast<long>(seconds * rate);
  for (long n = 0; n < total; ++n) {
    std::this_thread::sleep_until(start + step * n);
    const int value = 10 + static_cast<int>(n % 240);
    const std::string payload = std::to_string(value);
    for (Panel* p : client.panels) {
      {
        const std::lock_guard lock(client.mutex);
        p->sent[value] = Clock::now();
      }
      mosquitto_publish(client.connection, nullptr, p->setTopic.c_str(), static_cast<int>(payload.size()),
                        payload.data(), 0, false);
      ++client.published;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t clientCount = 0;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--clients") == 0) {
    clientCount = static_cast<std::size_t>(std::atoi(argv[2]));
    first = 3;
  }
  if (argc - first < 5) {
    std::fprintf(stderr, "usage: mqtt_bench [--clients N] PORT PREFIX SECONDS RATE ID...\n");
    return 2;
  }
  const int port = std::atoi(argv[first]);
  const std::string prefix = argv[first + 1];
  const double seconds = std::atof(argv[first + 2]);
  const int rate = std::atoi(argv[first + 3]);
  std::vector<Panel> panels(static_cast<std::size_t>(argc - first - 4));
  if (clientCount == 0) clientCount = (panels.size() + kPanelsPerClient - 1) / kPanelsPerClient;
  clientCount = std::clamp<std::size_t>(clientCount, 1, panels.size());
  std::vector<std::unique_ptr<Client>> clients;
  for (std::size_t c = 0; c < clientCount; ++c) clients.push_back(std::make_unique<Client>());
  for (std::size_t i = 0; i < panels.size(); ++i) {
    Panel& p = panels[i];
    const std::string base = prefix + "/" + argv[first + 4 + static_cast<int>(i)];
    p.setTopic = base + "/axis/0/set";
    p.echoTopic = base + "/axis/0";
    Client& client = *clients[i % clientCount];
    client.panels.push_back(&p);
    client.byEcho[p.echoTopic] = &p;
  }

  mosquitto_lib_init();
  for (auto& client : clients) {
    client->connection = mosquitto_new(nullptr, true, client.get());
    mosquitto_int_option(client->connection, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_message_callback_set(client->connection, heard);
    if (mosquitto_connect(client->connection, "127.0.0.1", port, 60) != MOSQ_ERR_SUCCESS) {
      std::fprintf(stderr, "mqtt_bench: no broker on port %d\n", port);
      return 1;
    }
    // Each client hears only its own panels' echoes, so the broker sends each echo once.
    for (const Panel* p : client->panels) mosquitto_subscribe(client->connection, nullptr, p->echoTopic.c_str(), 0);
    mosquitto_loop_start(client->connection);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  start = Clock::now();
  const double processorAtStart = processorSeconds();
  std::vector<std::thread> publishers;
  for (auto& client : clients) publishers.emplace_back(publish, std::ref(*client), rate, seconds);
  for (std::thread& t : publishers) t.join();
  const double harnessShare =
      (processorSeconds() - processorAtStart) / std::chrono::duration<double>(Clock::now() - start).count();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  for (auto& client : clients) {
    mosquitto_disconnect(client->connection);
    mosquitto_loop_stop(client->connection, false);
    mosquitto_destroy(client->connection);
  }
  mosquitto_lib_cleanup();

  std::vector<double> all;
  std::map<int, std::vector<double>> perSecond;
  std::size_t published = 0;
  for (const auto& client : clients) {
    published += client->published;
    for (const auto& [at, ms] : client->delays) {
      all.push_back(ms);
      perSecond[static_cast<int>(at)].push_back(ms);
    }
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
  // An echo later than a whole round of values is taken for the newer value of the same number.
  const double roundMs = 240.0 * 1000 / rate;
  if (percentile(all, 1.0) > 0.9 * roundMs) {
    std::printf("(the echoes fell a round of values behind or more: past %.0f ms a delay reads short)\n", roundMs);
  }
  std::printf("median by second:");
  for (const auto& [s, v] : perSecond) std::printf(" %.2f", percentile(v, 0.5));
  std::printf(" ms\n");
  std::printf("the harness: %zu clients, %.1f %% of a core while it set values\n", clients.size(), harnessShare * 100);
  return 0;
}
