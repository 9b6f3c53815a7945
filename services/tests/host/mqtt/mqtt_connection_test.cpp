// The connection's lifecycle on a real mosquitto broker, through a proxy that stops
// answering: a broker that never answers at start costs only the start wait; the end
// (`end`, SIGTERM, SIGHUP, in the window and the terminal) is bounded while it says
// nothing; two panels on one id settle at once with one message; lines printed while
// the broker was away reach it; a new certificate is told and tried again; a name
// server that never answers holds neither the start nor the end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "headless_run.h"
#include "machine_fixture.h"
#include "mqtt/mqtt_bridge.h"
#include "mqtt_broker.h"
#include "silent_proxy.h"
#include "tmux_session.h"

namespace homeport {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::HeadlessRun;
using testing::MqttBroker;
using testing::MqttProbe;
using testing::SilentProxy;
using testing::TmuxSession;

// How long the connection waits for the broker's first answer, and for the lines at
// the end; what a loaded machine may add to any bound.
constexpr auto kStartWait = 5s;
constexpr auto kLinesWait = 3s;
constexpr auto kMargin = 10s;

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A program as a child of the test: standard input a pipe the test writes to,
// standard error in a file; killed if the test is done with it first.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const std::string& errors) {
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    started_ = Clock::now();
    pid_ = ::fork();
    if (pid_ == 0) {
      const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int out = ::open("/dev/null", O_WRONLY);
      ::dup2(in[0], 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(in[0]);
    input_ = in[1];
  }
  ~Child() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void type(const std::string& line) { (void)!::write(input_, line.data(), line.size()); }
  void signal(int sig) const { ::kill(pid_, sig); }
  // Its status (128 + the signal that killed it) once it has ended, waiting `most`.
  std::optional<int> waitEnd(std::chrono::milliseconds most) {
    const auto until = Clock::now() + most;
    while (!status_ && pid_ > 0) {
      int raw = 0;
      if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      } else if (Clock::now() > until) {
        break;
      } else {
        std::this_thread::sleep_for(20ms);
      }
    }
    return status_;
  }
  Clock::time_point started() const { return started_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  Clock::time_point started_{};
  std::optional<int> status_;
};

// A live window on SDL's dummy drivers (no display needed).
std::vector<std::string> liveWindowEnv() { return {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}; }

// A script that prints two lines every 0.6 s: the inside temperature up over 90, and down.
std::string steadyPrinting(double until, double endAt) {
  std::string script;
  for (int i = 1; i * 0.3 < until; ++i) {
    script += "at " + std::to_string(i * 0.3) + " axis 0 " + (i % 2 == 1 ? "95" : "70") + "\n";
  }
  return script + "at " + std::to_string(endAt) + " end\n";
}

TEST(MqttConnection, ABrokerThatNeverAnswersAtStartCostsOnlyTheStartWait) {
  for (const auto mode : {SilentProxy::Mode::blackHole, SilentProxy::Mode::silent}) {
    const bool blackHole = mode == SilentProxy::Mode::blackHole;
    HeadlessRun run(HOMEPANEL_BIN, blackHole ? "mqtt-start-black-hole" : "mqtt-start-silent");
    SilentProxy proxy(testing::freeLoopbackPort(), mode);
    const auto started = Clock::now();
    run.run("at 0 axis 0 95\nat 2 end\n", "--mqtt " + proxy.url());
    const auto took = Clock::now() - started;
    const char* name = blackHole ? "no SYN answered" : "accepted, then nothing";
    EXPECT_EQ(run.status, 0) << name << "\n" << run.errors;
    // The start wait, and the end's wait for the two lines printed meanwhile.
    EXPECT_LT(took, kStartWait + kLinesWait + kMargin) << name;
    EXPECT_NE(run.errors.find("mqtt: cannot reach the broker at 127.0.0.1:" + std::to_string(proxy.port) +
                              " (no answer in 5 s); the run goes on and tries again"),
              std::string::npos)
        << name << "\n"
        << run.errors;
    // The run printed all the same, and its lines are counted out at the end.
    const std::size_t printed = run.rows("printer.txt").size();
    EXPECT_GE(printed, 1U) << name;
    EXPECT_NE(run.errors.find(std::to_string(printed) + " printed lines could not be sent before the end"),
              std::string::npos)
        << run.errors;
  }
}

// Live runs connected through the proxy; then it stops answering, and each run is
// ended its own way. Each ends within the end's bound, as a closed window (or, in
// the terminal, a signal) ends it, the terminal given back.
TEST(MqttConnection, EndAndSignalsEndALiveRunWithinTheBoundWhileTheBrokerSaysNothing) {
  MqttBroker broker("ends");
  SilentProxy cut(broker.port), hushed(broker.port);
  MqttProbe probe(broker.port, {"homeport/+/status"});
  struct Way {
    const char* name;
    bool terminal;
    int signal;  // 0: `end` from the console
    SilentProxy& proxy;
    int status;
  };
  const std::vector<Way> ways{
      {"window-term-cut", false, SIGTERM, cut, 0},
      {"window-hup-cut", false, SIGHUP, cut, 0},
      {"window-end-cut", false, 0, cut, 0},
      {"terminal-term-cut", true, SIGTERM, cut, 128 + SIGTERM},
      {"terminal-hup-cut", true, SIGHUP, cut, 128 + SIGHUP},
      {"window-end-hushed", false, 0, hushed, 0},
      {"terminal-term-hushed", true, SIGTERM, hushed, 128 + SIGTERM},
  };
  const bool tmux = testing::haveTmux();
  struct Running {
    std::unique_ptr<HeadlessRun> files;
    std::unique_ptr<Child> window;
    std::unique_ptr<TmuxSession> pane;
    std::size_t printedAtSilence = 0;
    Clock::time_point endedAt{};
  };
  std::vector<Running> runs(ways.size());
  for (std::size_t i = 0; i < ways.size(); ++i) {
    const Way& w = ways[i];
    if (w.terminal && !tmux) continue;
    Running& r = runs[i];
    r.files = std::make_unique<HeadlessRun>(HOMEPANEL_BIN, std::string("mqtt-end-") + w.name);
    std::ofstream(r.files->path("script.txt")) << steadyPrinting(120, 120);
    const std::vector<std::string> args{HOMEPANEL_BIN,  w.terminal ? "--terminal" : "--window",
                                        "--script",     r.files->path("script.txt"),
                                        "--printer",    r.files->path("printer.txt"),
                                        "--mqtt",       w.proxy.url(),
                                        "--mqtt-id",    w.name,
                                        "--time-limit", "180"};
    if (w.terminal) {
      std::string command = "echo $$ >" + r.files->path("pid") + "\nexec env SDL_AUDIODRIVER=dummy TERM=xterm";
      for (const auto& a : args) command += " " + TmuxSession::quoted(a);
      std::ofstream(r.files->path("run.sh")) << command << " 2>" << r.files->path("stderr.txt") << "\n";
      r.pane =
          std::make_unique<TmuxSession>(std::string("mqtt-end-") + w.name, 60, 25, "sh " + r.files->path("run.sh"));
    } else {
      std::vector<std::string> withConsole(args);
      withConsole.insert(withConsole.end(), {"--console", "-"});
      r.window = std::make_unique<Child>(withConsole, liveWindowEnv(), r.files->path("stderr.txt"));
    }
  }
  for (std::size_t i = 0; i < ways.size(); ++i) {
    if (runs[i].files) {
      ASSERT_TRUE(probe.waitFor(std::string("homeport/") + ways[i].name + "/status", "online")) << ways[i].name;
    }
  }
  cut.setMode(SilentProxy::Mode::blackHole);
  hushed.setMode(SilentProxy::Mode::silent);
  for (Running& r : runs) {
    if (r.files) r.printedAtSilence = r.files->rows("printer.txt").size();
  }
  // A run that has lost the broker tries it again within a second or two: the ends
  // come while those tries go unanswered. Each run has printed a line since the
  // silence, which waits for the broker at the end.
  std::this_thread::sleep_for(ReconnectPlan::kLongestDelay + 500ms);
  for (std::size_t i = 0; i < ways.size(); ++i) {
    Running& r = runs[i];
    if (!r.files) continue;
    EXPECT_TRUE(TmuxSession::waitFor([&] { return r.files->rows("printer.txt").size() > r.printedAtSilence; }))
        << ways[i].name;
  }
  for (std::size_t i = 0; i < ways.size(); ++i) {
    Running& r = runs[i];
    if (!r.files) continue;
    r.endedAt = Clock::now();
    if (r.pane) {
      ::kill(std::stoi(r.files->read("pid")), ways[i].signal);
    } else if (ways[i].signal != 0) {
      r.window->signal(ways[i].signal);
    } else {
      r.window->type("end\n");
    }
  }
  for (std::size_t i = 0; i < ways.size(); ++i) {
    Running& r = runs[i];
    const Way& w = ways[i];
    if (!r.files) continue;
    std::optional<int> status;
    if (r.pane) {
      TmuxSession::waitFor([&] { return r.pane->commandEnded(); }, kLinesWait + kMargin + 5s);
      status = r.pane->exitStatus();
    } else {
      status = r.window->waitEnd(kLinesWait + kMargin + 5s);
    }
    ASSERT_TRUE(status) << w.name << " still runs\n" << r.files->read("stderr.txt");
    EXPECT_LT(Clock::now() - r.endedAt, kLinesWait + kMargin) << w.name;
    EXPECT_EQ(*status, w.status) << w.name << "\n" << r.files->read("stderr.txt");
    if (r.pane) {
      EXPECT_TRUE(r.pane->terminalSettingsRestored()) << w.name;
      EXPECT_EQ(r.pane->paneFormat("#{alternate_on}"), "0") << w.name;
    }
    EXPECT_NE(r.files->read("stderr.txt").find("printed lines could not be sent before the end"), std::string::npos)
        << w.name << "\n"
        << r.files->read("stderr.txt");
  }
  if (!tmux) GTEST_SKIP() << "tmux is not installed: the terminal's ways were left out";
}

// Two bridges on one broker with one id, as two panels started with the same
// --mqtt-id: one of them says so once and leaves the broker to the other, which
// stays connected; the status settles at online, and nothing flaps after.
// One fight over the id on a broker of its own; the status messages it took until it
// settled.
void settleTwins(const std::string& name, std::size_t& statusSoFar) {
  MqttBroker broker(name);
  MqttProbe probe(broker.port, {"homeport/twin/status"});
  MqttSettings settings;
  std::string error;
  settings.broker = *parseBrokerUrl(broker.url(), error);
  settings.id = "twin";
  std::mutex noticesMutex;
  std::vector<std::string> notices[2];
  auto start = [&](int n) {
    auto bridge = MqttBridge::start(settings, {"homepanel", "test", {}, true}, error, [&, n](const std::string& text) {
      const std::lock_guard lock(noticesMutex);
      notices[n].push_back(text);
    });
    EXPECT_TRUE(bridge) << error;
    return bridge;
  };
  auto first = start(0);
  ASSERT_TRUE(first && first->waitFor([](const auto& s) { return s.connected; }, 10s));
  auto second = start(1);
  ASSERT_TRUE(second);
  MqttBridge* bridges[] = {first.get(), second.get()};
  const auto settled = [&] { return first->state().idTaken || second->state().idTaken; };
  ASSERT_TRUE(TmuxSession::waitFor(settled, 30s));
  const int yielder = first->state().idTaken ? 0 : 1;
  MqttBridge& other = *bridges[1 - yielder];
  ASSERT_TRUE(other.waitFor([](const auto& s) { return s.connected; }, 10s));
  statusSoFar = probe.on("homeport/twin/status").size();

  // Longer than the longest pause between tries: a fight would have gone on by now.
  std::this_thread::sleep_for(ReconnectPlan::kLongestDelay * 2);
  EXPECT_EQ(probe.on("homeport/twin/status").size(), statusSoFar) << "the status flaps on";
  EXPECT_EQ(probe.last("homeport/twin/status"), "online");
  EXPECT_TRUE(other.state().connected);
  EXPECT_FALSE(bridges[yielder]->state().connected);
  EXPECT_EQ(bridges[yielder]->statusText(), "mqtt: off, another panel has this id");
  {
    const std::lock_guard lock(noticesMutex);
    const std::vector<std::string> told{
        "mqtt: another panel is connected as homeport/twin: give each its own --mqtt-id; this one leaves the broker "
        "to it"};
    EXPECT_EQ(notices[yielder], told);
    EXPECT_TRUE(notices[1 - yielder].empty()) << notices[1 - yielder].front();
  }
  // The one that left does not come back at its end, and does not take the other's
  // status with it.
  bridges[yielder]->finish(500ms);
  std::this_thread::sleep_for(ReconnectPlan::kLongestDelay);
  EXPECT_EQ(probe.on("homeport/twin/status").size(), statusSoFar);
  EXPECT_TRUE(other.state().connected);
}

TEST(MqttConnection, TwoPanelsWithOneIdSettleWithOneMessage) {
  // Each try takes the id from the other, whose will the broker then publishes: one
  // online and one offline a cut, and the one that yields is cut kCutsForTakeOver
  // times, the other at most once fewer. On a loaded machine a try that fails between
  // two cuts (as one to a broker that restarts does) starts the count again and the
  // fight goes on a round longer: such a fight is fought again, three times at most.
  constexpr std::size_t kMostStatus = 1U + 2U * (2U * ReconnectPlan::kCutsForTakeOver - 1U);
  std::size_t statusSoFar = 0;
  for (int fight = 1; fight <= 3; ++fight) {
    settleTwins("twins-" + std::to_string(fight), statusSoFar);
    if (::testing::Test::HasFailure() || statusSoFar <= kMostStatus) break;
  }
  EXPECT_LE(statusSoFar, kMostStatus);
}

// A bare machine's printed lines, a bridge beside it with a broker away at the end.
TEST(MqttConnection, AtTheEndABrokerAwayIsTriedAgainForTheLinesThenNeverAgain) {
  MqttBroker broker("end-retry");
  // The probe's session outlives the broker's stop, so that it misses nothing.
  MqttProbe probe(broker.port, {"homeport/bare/#"}, "homeport-test-end-retry-probe");
  broker.stop();
  testing::MachineFixture f;
  MqttSettings settings;
  std::string error;
  settings.broker = *parseBrokerUrl(broker.url(), error);
  settings.id = "bare";
  auto bridge = MqttBridge::start(settings, {"bare", "test", {}, true}, error, [](const std::string&) {});
  ASSERT_TRUE(bridge) << error;
  bridge->attach(f.host, f.machine);
  for (const char* line : {"ONE", "TWO", "THREE"}) {
    f.machine.printer().text(line);
    f.machine.printer().endLine();
  }
  const auto most = 20s;
  const auto finishing = Clock::now();
  std::thread end([&] { bridge->finish(most); });
  // Back while the end waits: the lines reach it, and the end does not wait longer.
  std::this_thread::sleep_for(ReconnectPlan::kLongestDelay);
  broker.start();
  end.join();
  EXPECT_LT(Clock::now() - finishing, most);
  EXPECT_TRUE(probe.waitForCount("homeport/bare/printer", 3));
  EXPECT_EQ(probe.on("homeport/bare/printer"), (std::vector<std::string>{"ONE", "TWO", "THREE"}));
  EXPECT_TRUE(probe.waitFor("homeport/bare/status", "offline"));

  // The broker restarts after the end: the ended bridge stays away.
  broker.stop();
  broker.start();
  std::this_thread::sleep_for(ReconnectPlan::kLongestDelay * 2);
  const auto status = probe.on("homeport/bare/status");
  EXPECT_EQ(std::count(status.begin(), status.end(), "online"), 1) << "connected again after its end";
  EXPECT_FALSE(bridge->state().connected);
}

// A live panel printing steadily, its broker away from 1 s to 6 s of a 9 s run (the
// outage of a 75 s run, in seconds): every line reaches the broker once, in order.
TEST(MqttConnection, EveryLinePrintedWhileTheBrokerWasAwayReachesItOnceInOrder) {
  MqttBroker broker("away");
  const std::string printer = "homeport/away/printer";
  MqttProbe probe(broker.port, {printer}, "homeport-test-away-probe");
  HeadlessRun files(HOMEPANEL_BIN, "mqtt-away");
  std::ofstream(files.path("script.txt")) << steadyPrinting(8.8, 9);
  Child panel({HOMEPANEL_BIN, "--window", "--script", files.path("script.txt"), "--printer", files.path("printer.txt"),
               "--mqtt", broker.url(), "--mqtt-id", "away"},
              liveWindowEnv(), files.path("stderr.txt"));
  // Stopped just after a line has come, with the next 0.6 s away: none is in flight.
  // But QoS 1 is at least once: on a loaded machine the line just come may not yet
  // have been acknowledged to the panel when the broker goes, and is then sent again,
  // once, first of all after the broker is back.
  ASSERT_TRUE(TmuxSession::waitFor([&] { return Clock::now() - panel.started() >= 1s && !probe.on(printer).empty(); }));
  const std::size_t before = probe.on(printer).size();
  ASSERT_TRUE(TmuxSession::waitFor([&] { return probe.on(printer).size() > before; }));
  broker.stop();
  const std::size_t atStop = probe.on(printer).size();
  std::this_thread::sleep_until(std::max(Clock::now(), panel.started() + 6s));
  broker.start();
  const auto status = panel.waitEnd(9s + kLinesWait + kMargin);
  ASSERT_TRUE(status) << files.read("stderr.txt");
  EXPECT_EQ(*status, 0) << files.read("stderr.txt");
  std::vector<std::string> printed;
  for (std::string row : files.rows("printer.txt")) {
    if (!row.empty() && row.back() == '\r') row.pop_back();
    printed.push_back(row);
  }
  ASSERT_GE(printed.size(), before + 8);
  std::vector<std::string> heard;
  EXPECT_TRUE(TmuxSession::waitFor([&] {
    heard = probe.on(printer);
    return heard.size() >= printed.size() && heard.back() == printed.back();
  }));
  if (heard.size() == printed.size() + 1 && atStop > 0 && atStop < heard.size() && heard[atStop] == heard[atStop - 1]) {
    heard.erase(heard.begin() + static_cast<std::ptrdiff_t>(atStop));
  }
  EXPECT_EQ(heard, printed);
  const std::string errors = files.read("stderr.txt");
  // Lost once, in the words of whatever the socket met first: the broker's close, or a
  // write into it as it went (a broken pipe, seen on a loaded machine).
  EXPECT_EQ(count(errors, "mqtt: lost the broker at 127.0.0.1:" + std::to_string(broker.port) + " ("), 1U) << errors;
  EXPECT_EQ(count(errors, "); the run goes on and tries again"), 1U) << errors;
  EXPECT_EQ(count(errors, "mqtt: connected to "), 1U) << errors;
  EXPECT_EQ(errors.find("could not be sent"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("another panel"), std::string::npos) << errors;
}

// The broker comes back with a certificate that is not its CA's: told once, and
// tried again until it has its own back.
TEST(MqttConnection, AHandshakeThatFailsLaterIsToldAndTriedAgain) {
  MqttBroker broker("tls-later",
                    "allow_anonymous true\ncafile @DIR@/ca.pem\ncertfile @DIR@/server.pem\nkeyfile @DIR@/server.key\n",
                    false);
  const std::string dir = broker.dir.string();
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
  const std::string make =
      "cd " + dir + " && openssl req -x509" + ec + "-keyout ca.key -out ca.pem -days 2 -subj '/CN=test CA'" +
      " && openssl req -x509" + ec + "-keyout other.key -out other.pem -days 2 -subj '/CN=127.0.0.1'" +
      " -addext subjectAltName=IP:127.0.0.1 && openssl req" + ec + "-keyout right.key -out right.csr" +
      " -subj '/CN=127.0.0.1' && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.txt && openssl x509 -req" +
      " -in right.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out right.pem -days 2 -extfile ext.txt";
  ASSERT_EQ(std::system(("(" + make + ") >/dev/null 2>&1").c_str()), 0);
  const auto serve = [&](const std::string& which) {
    std::filesystem::copy_file(dir + "/" + which + ".pem", dir + "/server.pem",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(dir + "/" + which + ".key", dir + "/server.key",
                               std::filesystem::copy_options::overwrite_existing);
    broker.start();
  };
  serve("right");
  MqttSettings settings;
  std::string error;
  settings.broker = *parseBrokerUrl("mqtts://127.0.0.1:" + std::to_string(broker.port), error);
  settings.caFile = dir + "/ca.pem";
  settings.id = "tls";
  std::mutex noticesMutex;
  std::vector<std::string> notices;
  const auto told = [&](const std::string& part) {
    const std::lock_guard lock(noticesMutex);
    return std::count_if(notices.begin(), notices.end(), [&](auto& n) { return n.find(part) != n.npos; });
  };
  auto bridge = MqttBridge::start(settings, {"bare", "test", {}, true}, error, [&](const std::string& text) {
    const std::lock_guard lock(noticesMutex);
    notices.push_back(text);
  });
  ASSERT_TRUE(bridge) << error;
  ASSERT_TRUE(bridge->waitFor([](const auto& s) { return s.connected; }, 10s));
  broker.stop();
  serve("other");
  const std::string handshake = "mqtt: the TLS handshake with 127.0.0.1:" + std::to_string(broker.port) +
                                " failed (is the CA file the broker's?); the run goes on and tries again";
  ASSERT_TRUE(TmuxSession::waitFor([&] { return told(handshake) > 0; })) << notices.size();
  broker.stop();
  serve("right");
  EXPECT_TRUE(bridge->waitFor([](const auto& s) { return s.connected; }, 20s));
  // Said just after the connection is counted.
  EXPECT_TRUE(TmuxSession::waitFor([&] { return told("mqtt: connected to ") == 1; }));
  EXPECT_EQ(told(handshake), 1);
}

// A name server that never answers, in a network of the run's own (a user namespace
// where the test may make one): the lookup outlasts both waits, and holds neither.
TEST(MqttConnection, ANameServerThatNeverAnswersHoldsNeitherTheStartNorTheEnd) {
  HeadlessRun run(HOMEPANEL_BIN, "mqtt-name-server");
  if (std::system("unshare -rmn true >/dev/null 2>&1") != 0 || std::system("ip -V >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no user namespaces here (or no ip): the name server cannot be made to hang";
  }
  // Whatever goes to 10.255.255.1 is lost on the loopback: every question unanswered.
  std::ofstream(run.path("resolv.conf")) << "nameserver 10.255.255.1\n";
  std::ofstream(run.path("script.txt")) << "at 0 axis 0 95\nat 2 end\n";
  const std::string inside = "ip link set lo up && ip route add default dev lo && mount --bind " +
                             run.path("resolv.conf") + " /etc/resolv.conf && exec env RES_OPTIONS='timeout:30 " +
                             "attempts:2' " + HOMEPANEL_BIN + " --headless --script " + run.path("script.txt") +
                             " --printer " + run.path("printer.txt") + " --mqtt mqtt://broker.example";
  const auto started = Clock::now();
  const int raw = std::system(
      ("unshare -rmn sh -c " + TmuxSession::quoted(inside) + " 2>" + run.path("stderr.txt") + " </dev/null").c_str());
  const auto took = Clock::now() - started;
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << run.read("stderr.txt");
  EXPECT_LT(took, kStartWait + kLinesWait + kMargin) << "the lookup takes a minute";
  EXPECT_NE(run.read("stderr.txt").find("cannot reach the broker at broker.example:1883 (no answer in 5 s)"),
            std::string::npos)
      << run.read("stderr.txt");
}

}  // namespace
}  // namespace homeport
