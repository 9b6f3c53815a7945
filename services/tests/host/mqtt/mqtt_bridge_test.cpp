// homepanel on a real mosquitto broker: sensors published on the broker drive the
// readouts and the lamps; the lamps, the phase, the sensors as the machine sees them
// and every printed line come back out; a broker that goes away and comes back loses
// no line. The panel runs on the virtual clock, held at set times while the test
// publishes or stops the broker, so that each message is taken at a known point.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "clock.h"
#include "headless/headless_host.h"
#include "homepanel.h"
#include "machine.h"
#include "machine_fixture.h"
#include "mqtt/mqtt_bridge.h"
#include "mqtt_broker.h"
#include "printer_port.h"

namespace homeport {
namespace {

using testing::MqttBroker;
using testing::MqttProbe;
using testing::runPanel;
using testing::Started;

// Holds the machine at the given virtual seconds until the test lets it go on.
class Gate final : public EventSource {
 public:
  explicit Gate(std::vector<double> seconds) {
    for (double s : seconds) stops_.push_back(static_cast<Time>(s * static_cast<double>(kUnitsPerSecond)));
  }
  void deliverDue(Machine& machine) override {
    if (next_ >= stops_.size() || machine.clock().now() < stops_[next_]) return;
    std::unique_lock lock(mutex_);
    reached_ = ++next_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_ >= reached_; });
  }
  // The machine stands at stop n (from 1) when this returns true.
  bool reach(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return reached_ >= n; });
  }
  void release() {
    const std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }

 private:
  std::vector<Time> stops_;
  std::size_t next_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t reached_ = 0;
  std::size_t released_ = 0;
};

// A printer that keeps its paper where the test can read it while the machine runs.
class SharedPaper final : public PrinterPort {
 public:
  PortStatus send(std::uint8_t byte) override {
    const std::lock_guard lock(mutex_);
    bytes_.push_back(static_cast<char>(byte));
    return {};
  }
  std::vector<std::string> lines() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes_.find("\r\n", start)) != std::string::npos; start = end + 2) {
      out.push_back(bytes_.substr(start, end - start));
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::string bytes_;
};

// homepanel headless, with the bridge beside the script, on a thread of its own.
struct PanelOnBroker {
  PanelOnBroker(const MqttBroker& broker, const std::string& script, std::vector<double> stops,
                std::vector<AxisMapping> axes = {})
      : gate(std::move(stops)), player(parseScript(script)) {
    MqttSettings s;
    std::string error;
    s.broker = *parseBrokerUrl(broker.url(), error);
    s.id = "hall";
    s.axes = std::move(axes);
    Wiring wiring;
    wiring.axisUnits[0] = "°F";
    wiring.lamps = HomePanel::wiredLamps();
    wiring.phase = HomePanel::wiredPhase();
    bridge = MqttBridge::start(s, {"homepanel", "test", wiring, true}, error, [this](const std::string& text) {
      const std::lock_guard lock(noticesMutex);
      notices.push_back(text);
    });
    if (!bridge) throw std::runtime_error(error);
    auto port = std::make_unique<SharedPaper>();
    paper = port.get();
    machine.setPrinterPort(std::move(port));
    host.addSource(gate);
    bridge->attach(host, machine);
    runner = std::thread([this] {
      HomePanel panel(machine);
      status = runOnMachine(panel, machine);
      bridge->finish();
    });
  }
  ~PanelOnBroker() {
    if (runner.joinable()) runner.join();
  }
  std::vector<std::string> noticesSoFar() {
    const std::lock_guard lock(noticesMutex);
    return notices;
  }
  std::string row(int r) const { return machine.screen().textGrid().at(static_cast<std::size_t>(r - 1)); }

  Gate gate;
  ScriptPlayer player;
  VirtualClock clock{WallTime{2026, 12, 22, 10, 15, 30, 0}};
  HeadlessHost host{player};
  Machine machine{clock, host};
  std::unique_ptr<MqttBridge> bridge;
  SharedPaper* paper = nullptr;
  std::mutex noticesMutex;
  std::vector<std::string> notices;
  std::thread runner;
  int status = -1;
};

constexpr const char* kBase = "homeport/hall";
std::string topic(const std::string& rest) { return std::string(kBase) + "/" + rest; }

TEST(HomePanelOnBroker, SensorsInReadoutsLampsAndPrintedLinesOut) {
  MqttBroker broker("sensors");
  MqttProbe probe(broker.port, {topic("#")});
  PanelOnBroker panel(broker, "at 0 axis 0 70\nat 0 axis 1 50\nat 3 axis 0 50\nat 20 end\n", {1, 2, 4, 5, 6},
                      {{1, "zigbee2mqtt/porch", "illuminance", 0.5, 0}});
  EXPECT_TRUE(probe.waitFor(topic("status"), "online"));

  ASSERT_TRUE(panel.gate.reach(1));
  probe.publish(topic("axis/0/set"), "95");
  probe.publish("zigbee2mqtt/porch", R"({"illuminance":40,"battery":90})");
  probe.publish(topic("button/A1/set"), "ON");
  ASSERT_TRUE(panel.bridge->waitFor([](const auto& s) { return s.messages >= 3; }, std::chrono::seconds(10)));
  panel.gate.release();

  ASSERT_TRUE(panel.gate.reach(2));
  EXPECT_EQ(panel.row(4).substr(29, 7), " 95   F");
  EXPECT_EQ(panel.row(8).substr(29, 7), " 70   F");
  EXPECT_EQ(panel.row(12).substr(29, 6), " 20  %");
  // The panel's own lines, as the printer got them, come out byte for byte.
  const auto printed = panel.paper->lines();
  const std::vector<std::string> expected{
      "ATTIC FAN ON AT 10:15:31  ATTIC TEMP IS  95 ",
      "LIVING AREA CEILING FAN ON AT 10:15:31  LIVING ROOM TEMP IS  95 ",
      "GREENHOUSE GROW LIGHTS ARE ON AT 10:15:31  DAYLIGHT IS A  20 ",
  };
  EXPECT_EQ(printed, expected);
  EXPECT_TRUE(probe.waitForCount(topic("printer"), expected.size()));
  EXPECT_EQ(probe.on(topic("printer")), expected);
  for (const char* on : {"attic_fan", "attic_vent", "ceiling_fan", "grow_lights", "porch_light", "garage_door"}) {
    EXPECT_TRUE(probe.waitFor(topic("lamp/") + on, "ON")) << on;
  }
  for (const char* off : {"hot_water", "furnace", "living_alarm", "fire_alarm", "greenhouse_alarm"}) {
    EXPECT_EQ(probe.last(topic("lamp/") + off), "OFF") << off;
  }
  EXPECT_TRUE(probe.waitFor(topic("axis/0"), "95"));
  EXPECT_TRUE(probe.waitFor(topic("axis/1"), "20"));
  EXPECT_TRUE(probe.waitFor(topic("button/A1"), "down"));
  EXPECT_EQ(probe.last(topic("axis/2")), "none");
  EXPECT_EQ(probe.last(topic("phase")), "day");
  EXPECT_EQ(probe.last(topic("phase/minutes_left")), "2");
  EXPECT_EQ(probe.last(topic("printer/state")), "ready");
  panel.gate.release();

  // The script set axis 0 to 50 at 3 s: the last value set wins, whoever set it.
  ASSERT_TRUE(panel.gate.reach(3));
  EXPECT_TRUE(probe.waitFor(topic("axis/0"), "50"));
  probe.publish(topic("axis/0/set"), "warm");
  probe.publish(topic("axis/0/set"), "hot");
  probe.publish(topic("axis/0/set"), "300");
  probe.publish(topic("axis/1/set"), "none");
  ASSERT_TRUE(panel.bridge->waitFor([](const auto& s) { return s.messages >= 5; }, std::chrono::seconds(10)));
  panel.gate.release();

  ASSERT_TRUE(panel.gate.reach(4));
  EXPECT_TRUE(probe.waitFor(topic("axis/0"), "255"));
  EXPECT_TRUE(probe.waitFor(topic("axis/1"), "none"));
  EXPECT_EQ(panel.bridge->state().clamped, 1U);
  const auto notices = panel.noticesSoFar();
  std::size_t notANumber = 0;
  for (const auto& n : notices) notANumber += n.find("axis/0/set: 'warm' is not a number") != std::string::npos;
  EXPECT_EQ(notANumber, 1U) << "one notice per topic";
  for (const auto& n : notices) EXPECT_EQ(n.find("'hot'"), std::string::npos) << n;
  panel.gate.release();

  ASSERT_TRUE(panel.gate.reach(5));
  panel.gate.release();
  panel.runner.join();
  EXPECT_EQ(panel.status, 0);
  EXPECT_TRUE(probe.waitFor(topic("status"), "offline"));
}

TEST(HomePanelOnBroker, EveryLineOnceAndInOrderThroughABrokerRestart) {
  MqttBroker broker("restart");
  MqttProbe probe(broker.port, {topic("printer")}, "homeport-test-printer-probe");
  // Each rise of the inside temperature above 90 prints two lines; each fall clears them.
  std::string script = "at 0 axis 0 70\nat 0 axis 1 50\n";
  for (int i = 0; i < 40; ++i) {
    script += "at " + std::to_string(1 + i) + " axis 0 " + (i % 2 == 0 ? "95" : "70") + "\n";
  }
  script += "at 50 end\n";
  PanelOnBroker panel(broker, script, {5.5, 25.5, 45.5});

  ASSERT_TRUE(panel.gate.reach(1));
  ASSERT_TRUE(probe.waitForCount(topic("printer"), 6));
  // What is in flight when a broker stops may come twice (QoS 1 is at least once):
  // the broker stops here with nothing in flight either way.
  ASSERT_TRUE(panel.bridge->waitFor([](const auto& s) { return s.linesWaiting == 0; }, std::chrono::seconds(10)));
  ASSERT_TRUE(probe.sync());
  broker.stop();
  ASSERT_TRUE(panel.bridge->waitFor([](const auto& s) { return !s.connected; }, std::chrono::seconds(10)));
  panel.gate.release();

  // Twenty seconds of the run with the broker away: the lines wait. The loss is told
  // once a try after it has failed, and the broker stays away until then.
  ASSERT_TRUE(panel.gate.reach(2));
  EXPECT_GE(panel.bridge->state().linesWaiting, 18U);
  const auto told = [&] {
    const auto notices = panel.noticesSoFar();
    return std::any_of(notices.begin(), notices.end(), [](auto& n) { return n.find("lost the broker") != n.npos; });
  };
  for (int i = 0; i < 500 && !told(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  broker.start();
  ASSERT_TRUE(panel.bridge->waitFor([](const auto& s) { return s.connected && s.linesWaiting == 0; },
                                    std::chrono::seconds(20)));
  panel.gate.release();

  ASSERT_TRUE(panel.gate.reach(3));
  const auto printed = panel.paper->lines();
  ASSERT_EQ(printed.size(), 40U);
  EXPECT_TRUE(probe.waitForCount(topic("printer"), printed.size()));
  EXPECT_EQ(probe.on(topic("printer")), printed);
  panel.gate.release();
  panel.runner.join();
  EXPECT_EQ(panel.status, 0);
  bool lostSaid = false, backSaid = false;
  for (const auto& n : panel.noticesSoFar()) {
    lostSaid = lostSaid || n.find("lost the broker") != std::string::npos;
    backSaid = backSaid || n.find("connected to") != std::string::npos;
  }
  EXPECT_TRUE(lostSaid);
  EXPECT_TRUE(backSaid);
}

// The program itself, as a user starts it (runPanel, in mqtt_broker.h).

TEST(HomePanelOnBroker, WrongSettingsStopTheRunBeforeAnyFileIsTouched) {
  MqttBroker broker("refuse", "allow_anonymous false\npassword_file @DIR@/passwords\n", false);
  const std::string dir = broker.dir.string();
  ASSERT_EQ(std::system(("mosquitto_passwd -b -c " + dir + "/passwords panel right-one >/dev/null 2>&1").c_str()), 0);
  broker.start();
  std::ofstream(dir + "/script.txt") << "at 1 end\n";
  const std::string printer = dir + "/printer.txt";
  const std::string common =
      "--script " + dir + "/script.txt --printer " + printer + " --sound-log " + dir + "/sound.txt ";
  const std::string url = "mqtt://panel@127.0.0.1:" + std::to_string(broker.port);
  struct Case {
    std::string args, env, says;
  };
  const Case cases[] = {
      {"--mqtt " + url, "HOMEPORT_MQTT_PASSWORD=wrong", "refused"},
      {"--mqtt mqtt://127.0.0.1:" + std::to_string(broker.port), "", "refused"},
      {"--mqtt mqtts://127.0.0.1:" + std::to_string(broker.port) + " --mqtt-ca " + dir + "/no-such-ca.pem", "",
       "cannot read the CA file"},
      {"--mqtt " + url + " --mqtt-password-file " + dir + "/no-such-file", "", "cannot read the password file"},
      {"--mqtt mqtt://user:secret@127.0.0.1", "", "never goes on the command line"},
      {"--mqtt 127.0.0.1", "", "mqtt://"},
  };
  for (const Case& c : cases) {
    const Started r = runPanel(common + c.args, dir, c.env);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.errors;
    EXPECT_NE(r.errors.find(c.says), std::string::npos) << c.args << "\n" << r.errors;
    EXPECT_EQ(r.errors.find("wrong"), std::string::npos) << "a password is never shown: " << r.errors;
    EXPECT_EQ(r.errors.find("tries again"), std::string::npos) << "the run does not go on: " << r.errors;
    EXPECT_FALSE(std::filesystem::exists(printer)) << c.args;
    EXPECT_FALSE(std::filesystem::exists(dir + "/sound.txt")) << c.args;
  }
  // The right password, from a file: the run goes through.
  std::ofstream(dir + "/pw.txt") << "right-one\n";
  const Started ok = runPanel(common + "--mqtt " + url + " --mqtt-password-file " + dir + "/pw.txt", dir);
  EXPECT_EQ(ok.status, 0) << ok.errors;
}

TEST(HomePanelOnBroker, AnMqttsBrokerIsTrustedOnlyThroughItsCa) {
  MqttBroker broker(
      "tls", "allow_anonymous true\ncafile @DIR@/ca.pem\ncertfile @DIR@/server.pem\nkeyfile @DIR@/server.key\n", false);
  const std::string dir = broker.dir.string();
  const std::string make =
      "cd " + dir +
      " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=test CA'"
      " && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=127.0.0.1'"
      " && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.txt"
      " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile "
      "ext.txt"
      " && openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 -subj '/CN=other CA'";
  ASSERT_EQ(std::system(("(" + make + ") >/dev/null 2>&1").c_str()), 0);
  broker.start();
  std::ofstream(dir + "/script.txt") << "at 1 end\n";
  const std::string url = " --mqtt mqtts://127.0.0.1:" + std::to_string(broker.port);
  const std::string common = "--script " + dir + "/script.txt --printer " + dir + "/printer.txt" + url;
  const Started trusted = runPanel(common + " --mqtt-ca " + dir + "/ca.pem", dir);
  EXPECT_EQ(trusted.status, 0) << trusted.errors;
  EXPECT_EQ(trusted.errors.find("mqtt"), std::string::npos) << trusted.errors;
  // Another CA, or the system's certificates, which know nothing of this broker.
  for (const std::string& ca : {" --mqtt-ca " + dir + "/other.pem", std::string()}) {
    const Started r = runPanel(common + ca, dir);
    EXPECT_EQ(r.status, 2) << ca << "\n" << r.errors;
    EXPECT_NE(r.errors.find("TLS handshake"), std::string::npos) << r.errors;
  }
}

TEST(HomePanelOnBroker, ABrokerAwayAtStartHoldsNothingUp) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("homeport-broker-away-" + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/script.txt") << "at 0 axis 0 95\nat 2 end\n";
  const int port = testing::freeLoopbackPort();  // nobody listens there
  const Started r = runPanel("--script " + dir + "/script.txt --printer " + dir +
                                 "/printer.txt --mqtt mqtt://127.0.0.1:" + std::to_string(port),
                             dir);
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.errors.find("cannot reach the broker"), std::string::npos) << r.errors;
  std::ifstream in(dir + "/printer.txt");
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first.rfind("ATTIC FAN ON AT", 0), 0U) << first;
  std::filesystem::remove_all(dir);
}

// The bridge on its own, beside a bare machine: a sensor that falls silent, and the
// bound on the printed lines that wait for a broker that is away.

using testing::MachineFixture;

MqttSettings settingsFor(int port, std::optional<double> stale = std::nullopt) {
  MqttSettings s;
  std::string error;
  s.broker = *parseBrokerUrl("mqtt://127.0.0.1:" + std::to_string(port), error);
  s.id = "bare";
  s.staleSeconds = stale;
  return s;
}

struct BridgeFixture : MachineFixture {
  std::unique_ptr<MqttBridge> start(const MqttSettings& s) {
    std::string error;
    auto bridge = MqttBridge::start(s, {"bare", "test", {}, true}, error,
                                    [this](const std::string& text) { notices.push_back(text); });
    EXPECT_TRUE(bridge) << error;
    if (bridge) bridge->attach(host, machine);
    return bridge;
  }
  // Input reads, in real time, until `done` or ten seconds.
  bool readUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      machine.inputRead();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  std::vector<std::string> notices;  // only the machine's thread says anything here
};

TEST(MqttBridgeAlone, AnAxisWhoseTopicFallsSilentReadsAsDisconnected) {
  MqttBroker broker("stale");
  MqttProbe probe(broker.port, {"homeport/bare/#"});
  BridgeFixture f;
  auto bridge = f.start(settingsFor(broker.port, 0.3));
  ASSERT_TRUE(bridge);
  ASSERT_TRUE(probe.waitFor("homeport/bare/status", "online"));  // it listens from then on
  // The silence is counted from when the bridge heard the value, which is after it
  // was sent and, on a loaded machine, may be well before the machine read it.
  const auto heard = std::chrono::steady_clock::now();
  probe.publish("homeport/bare/axis/0/set", "72");
  ASSERT_TRUE(f.readUntil([&] { return f.machine.gamePort().sensor(0) == 72; }));
  ASSERT_TRUE(f.readUntil([&] { return !f.machine.gamePort().sensor(0).has_value(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - heard, std::chrono::milliseconds(250));
  EXPECT_TRUE(probe.waitFor("homeport/bare/axis/0", "none"));
  // A new message connects it again.
  probe.publish("homeport/bare/axis/0/set", "80");
  ASSERT_TRUE(f.readUntil([&] { return f.machine.gamePort().sensor(0) == 80; }));
  // An axis never heard from the broker is left alone.
  f.machine.setAxis(1, 40);
  f.machine.inputRead();
  EXPECT_EQ(f.machine.gamePort().sensor(1), 40);
}

TEST(MqttBridgeAlone, LinesWaitForAnAbsentBrokerUpToTheBoundTheOldestDropped) {
  const int port = testing::freeLoopbackPort();
  BridgeFixture f;
  auto bridge = f.start(settingsFor(port));  // nobody there yet
  ASSERT_TRUE(bridge);
  const std::size_t printed = MqttBridge::kMostLinesKept + 5;
  for (std::size_t i = 0; i < printed; ++i) {
    f.machine.printer().text("LINE " + std::to_string(i));
    f.machine.printer().endLine();
  }
  EXPECT_EQ(bridge->state().linesWaiting, MqttBridge::kMostLinesKept);
  EXPECT_EQ(bridge->state().linesDropped, 5U);
  EXPECT_NE(bridge->statusText().find("5 dropped"), std::string::npos) << bridge->statusText();

  // The broker queues at most 1,000 messages for a client by default; this burst is ten thousand.
  MqttBroker broker("bound", "allow_anonymous true\nmax_queued_messages 20000\n", false);
  broker.port = port;
  broker.start();
  MqttProbe probe(port, {"homeport/bare/printer"});
  ASSERT_TRUE(
      bridge->waitFor([](const auto& s) { return s.connected && s.linesWaiting == 0; }, std::chrono::seconds(40)));
  ASSERT_TRUE(probe.waitForCount("homeport/bare/printer", MqttBridge::kMostLinesKept));
  const auto lines = probe.on("homeport/bare/printer");
  ASSERT_EQ(lines.size(), MqttBridge::kMostLinesKept);
  EXPECT_EQ(lines.front(), "LINE 5");
  EXPECT_EQ(lines.back(), "LINE " + std::to_string(printed - 1));
}

}  // namespace
}  // namespace homeport
