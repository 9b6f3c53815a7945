// The house's messages on their way to the machine: without a broker, the test
// playing the network thread and the machine's input reads; then through a real
// mosquitto, with what a broker adds (retained messages, megabytes in one message);
// then Home Assistant's controls on a live program in a real terminal.
#include "mqtt/inbound_topics.h"

#include <malloc.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "headless_run.h"
#include "machine_fixture.h"
#include "mqtt/mqtt_bridge.h"
#include "mqtt_broker.h"
#include "tmux_session.h"

namespace homeport {
namespace {

TEST(InboundTopics, AnAxisGoneSilentReadsAsDisconnectedButAValueWaitingForTheMachineWins) {
  testing::MachineFixture f;
  MqttSettings settings;
  settings.staleSeconds = 0.3;
  std::vector<std::string> notices;
  InboundTopics inbound(
      settings, PanelTopics("homeport", "bare"), [&](const std::string& text) { notices.push_back(text); }, [] {});

  inbound.take("homeport/bare/axis/1/set", "40");
  EXPECT_FALSE(f.machine.gamePort().sensor(1)) << "carried out only at the machine's input read";
  inbound.deliverDue(f.machine);
  EXPECT_EQ(f.machine.gamePort().sensor(1), 40);

  // Axis 0 is heard, but the machine reads no input until both axes have been silent
  // too long: axis 1 reads as disconnected, and axis 0 takes the value that waited.
  inbound.take("homeport/bare/axis/0/set", "72");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  inbound.deliverDue(f.machine);
  EXPECT_FALSE(f.machine.gamePort().sensor(1));
  EXPECT_EQ(f.machine.gamePort().sensor(0), 72);
  EXPECT_EQ(inbound.counts().messages, 2U);
  ASSERT_EQ(notices.size(), 2U);
  EXPECT_EQ(notices[0], "mqtt: axis 0 has heard nothing for 0.3 s: read as disconnected");
  EXPECT_EQ(notices[1], "mqtt: axis 1 has heard nothing for 0.3 s: read as disconnected");
}

MqttSettings porchSettings() {
  MqttSettings s;
  s.broker.host = "broker.lan";
  s.axes = {{2, "z/porch", "lux", 1, 0}};
  return s;
}

struct Inbound : ::testing::Test {
  void take(const std::string& rest, std::string_view payload, bool retained = false) {
    inbound.take(rest.starts_with("z/") ? rest : "homeport/bare/" + rest, payload, retained);
  }
  testing::MachineFixture f;
  MqttSettings settings = porchSettings();
  std::vector<std::string> notices;
  InboundTopics inbound{settings, PanelTopics("homeport", "bare"),
                        [this](const std::string& text) { notices.push_back(text); }, [] {}};
};

TEST_F(Inbound, LongPayloadsAndRetainedCommandsAreIgnoredAndSaidOncePerTopic) {
  const std::string tooLong(InboundTopics::kLongestPayload + 1, '7');
  const std::string longest = std::string(InboundTopics::kLongestPayload - 2, ' ') + "40";
  for (int i = 0; i < 3; ++i) take("axis/0/set", tooLong);
  take("axis/1/set", tooLong);
  take("z/porch", tooLong);
  take("axis/1/set", longest);
  // A command kept on the broker is not carried out; a sensor's state kept there is read.
  for (int i = 0; i < 2; ++i) take("axis/0/set", "95", true);
  take("button/A1/set", "down", true);
  take("z/porch", R"({"lux":30})", true);
  take("axis/0/set", "60");
  inbound.deliverDue(f.machine);

  EXPECT_EQ(f.machine.gamePort().sensor(0), 60);
  EXPECT_EQ(f.machine.gamePort().sensor(1), 40);
  EXPECT_EQ(f.machine.gamePort().sensor(2), 30);
  EXPECT_FALSE(f.machine.gamePort().buttonDown(Button::a1));
  EXPECT_EQ(inbound.counts().messages, 3U);
  const std::string over =
      ": a payload of 65537 bytes, longer than the 65536 a message may have; ignored (said once for this topic)";
  const std::string kept =
      ": a retained command, kept by the broker from before, is ignored: a command is not state (said once for this "
      "topic); to clear it: mosquitto_pub -h broker.lan -p 1883 -r -n -t ";
  const std::vector<std::string> expected{
      "mqtt: homeport/bare/axis/0/set" + over,
      "mqtt: homeport/bare/axis/1/set" + over,
      "mqtt: z/porch" + over,
      "mqtt: homeport/bare/axis/0/set" + kept + "'homeport/bare/axis/0/set'",
      "mqtt: homeport/bare/button/A1/set" + kept + "'homeport/bare/button/A1/set'",
  };
  EXPECT_EQ(notices, expected);
}

// A sender of endless button names: one notice in all, and nothing kept of them.
TEST_F(Inbound, UnknownButtonNamesAreSaidOnceInAllAndNotRemembered) {
  take("button/C3\x1b[2J/set", "down");
  const std::size_t before = ::mallinfo2().uordblks;
  for (int i = 0; i < 100'000; ++i) take("button/name-" + std::to_string(i) + "/set", "down");
  const std::size_t after = ::mallinfo2().uordblks;
  EXPECT_LT(after, before + 64 * 1024) << "grew by " << after - before << " bytes";
  take("button/A2/set", "down");
  inbound.deliverDue(f.machine);
  EXPECT_TRUE(f.machine.gamePort().buttonDown(Button::a2));
  EXPECT_EQ(inbound.counts().messages, 1U);
  EXPECT_EQ(notices, (std::vector<std::string>{"mqtt: homeport/bare/button/C3?[2J/set: no such button (A1, A2, B1, "
                                               "B2); ignored, as every other unknown name will be (said once for "
                                               "them all)"}));
}

// The network thread never waits for the machine: beyond the bound the oldest
// messages go, counted and said once.
// What Home Assistant's controls send: a tap is down until the program reads it, a
// printer state as the console names it; anything else is said once and changes nothing.
TEST_F(Inbound, ATapPressesUntilReadAndThePrinterTakesItsStatesByName) {
  GamePort& port = f.machine.gamePort();
  take("button/A1/set", "tap");
  inbound.deliverDue(f.machine);
  EXPECT_TRUE(port.buttonDown(Button::a1));
  port.enableButtons(f.clock.now());
  EXPECT_EQ(port.readButton(1, f.clock.now()), -1) << "down for the program's first reading";
  EXPECT_FALSE(port.buttonDown(Button::a1)) << "and let go after it";
  EXPECT_EQ(port.readButton(1, f.clock.now()), 0);

  struct Case {
    const char* payload;
    PrinterState state;
  };
  const Case states[] = {{"offline", PrinterState::offline},
                         {"paper-out", PrinterState::paperOut},
                         {"fault", PrinterState::fault},
                         {"ready", PrinterState::ready}};
  for (const Case& c : states) {
    take("printer/state/set", c.payload);
    inbound.deliverDue(f.machine);
    EXPECT_EQ(f.machine.printerState(), c.state) << c.payload;
  }
  EXPECT_TRUE(notices.empty());

  take("printer/state/set", "offline");
  inbound.deliverDue(f.machine);
  for (const char* wrong : {"jammed", "OFFLINE", ""}) take("printer/state/set", wrong);
  take("button/A2/set", "press");
  take("button/A2/set", "hold");
  inbound.deliverDue(f.machine);
  EXPECT_EQ(f.machine.printerState(), PrinterState::offline);
  EXPECT_FALSE(port.buttonDown(Button::a2));
  EXPECT_EQ(notices, (std::vector<std::string>{
                         "mqtt: homeport/bare/printer/state/set: a printer state is ready, offline, fault or "
                         "paper-out; ignored (said once for this topic)",
                         "mqtt: homeport/bare/button/A2/set: a button is down or up (also ON/OFF, 1/0), or tap; "
                         "ignored (said once for this topic)"}));
}

TEST_F(Inbound, MessagesWaitingForTheMachineAreBoundedTheOldestDropped) {
  const std::size_t sent = CommandQueue::kMostWaiting + 5;
  for (std::size_t i = 0; i < sent; ++i) take("axis/0/set", std::to_string(i % 200));
  EXPECT_EQ(inbound.counts().dropped, 5U);
  EXPECT_EQ(inbound.counts().messages, sent);
  inbound.deliverDue(f.machine);
  EXPECT_EQ(f.machine.gamePort().sensor(0), static_cast<int>((sent - 1) % 200));
  EXPECT_EQ(notices, (std::vector<std::string>{"mqtt: more than 10000 messages wait for the machine, which has read no "
                                               "input meanwhile; the oldest are dropped (and counted)"}));
}

// Through a real broker.

using testing::MqttBroker;
using testing::MqttProbe;

// The bridge beside a bare machine whose input reads the test makes.
struct BareBridge : testing::MachineFixture {
  explicit BareBridge(const MqttBroker& broker, std::vector<AxisMapping> axes = {}) {
    MqttSettings s;
    std::string error;
    s.broker = *parseBrokerUrl(broker.url(), error);
    s.id = "bare";
    s.axes = std::move(axes);
    bridge = MqttBridge::start(s, {"bare", "test", {}, true}, error, [this](const std::string& text) {
      const std::lock_guard lock(mutex);
      notices.push_back(text);
    });
    if (!bridge) throw std::runtime_error(error);
    bridge->attach(host, machine);
  }
  // Input reads, in real time, until `done` or twenty seconds.
  bool readUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      machine.inputRead();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  std::size_t noticesWith(const std::string& words) {
    const std::lock_guard lock(mutex);
    std::size_t n = 0;
    for (const auto& text : notices) n += text.find(words) != std::string::npos ? 1 : 0;
    return n;
  }
  std::unique_ptr<MqttBridge> bridge;
  std::mutex mutex;
  std::vector<std::string> notices;
};

// A command left retained on the broker came back at every reconnect, over whatever
// had been set since; a live one, retained or not, is carried out once.
TEST(InboundOnBroker, ARetainedCommandIsNotCarriedOutAtConnectOrReconnectButALiveOneIs) {
  MqttBroker broker("retained-set");
  MqttProbe probe(broker.port, {"homeport/bare/status"});
  probe.publish("homeport/bare/axis/0/set", "95", true);
  // Retained state on a house topic: read at each connect, and heard after the set
  // topics', whose subscription comes first.
  probe.publish("z/marker", "1", true);
  ASSERT_TRUE(probe.sync());
  BareBridge f(broker, {{1, "z/marker", "", 1, 0}});
  ASSERT_TRUE(f.bridge->waitFor([](const auto& s) { return s.messages >= 1; }, std::chrono::seconds(20)));
  ASSERT_TRUE(f.readUntil([&] { return f.machine.gamePort().sensor(1) == 1; }));
  EXPECT_FALSE(f.machine.gamePort().sensor(0).has_value());
  EXPECT_EQ(f.noticesWith("homeport/bare/axis/0/set: a retained command"), 1U);

  probe.publish("homeport/bare/axis/0/set", "60", true);  // delivered live, as a command
  ASSERT_TRUE(f.readUntil([&] { return f.machine.gamePort().sensor(0) == 60; }));
  f.machine.setAxis(0, 50);  // the console, say

  broker.stop();
  ASSERT_TRUE(f.bridge->waitFor([](const auto& s) { return !s.connected; }, std::chrono::seconds(20)));
  broker.start();
  ASSERT_TRUE(
      f.bridge->waitFor([](const auto& s) { return s.connected && s.messages >= 3; }, std::chrono::seconds(30)));
  f.machine.inputRead();
  f.machine.inputRead();
  EXPECT_EQ(f.machine.gamePort().sensor(0), 50) << "the 60 kept on the broker is not carried out again";
  EXPECT_EQ(f.noticesWith("homeport/bare/axis/0/set: a retained command"), 1U) << "said once";
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t count(const std::string& text, const std::string& words) {
  std::size_t n = 0;
  for (auto at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) ++n;
  return n;
}

// The peak of a process's resident memory, in kB.
long peakKilobytes(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Twenty megabytes of '[' and ']' on a topic read as a JSON field once took 800 MB.
TEST(InboundOnBroker, AJsonBombLeavesThePanelsMemoryFlatAndIsSaidOnce) {
  MqttBroker broker("bomb");
  const std::string dir = broker.dir.string();
  MqttProbe probe(broker.port, {"homeport/bomb/#"});
  std::ofstream(dir + "/script.txt") << "at 1000000 end\n";
  const std::string cmd = std::string(HOMEPANEL_BIN) + " --headless --script " + dir +
                          "/script.txt --printer /dev/null --mqtt " + broker.url() +
                          " --mqtt-id bomb --mqtt-axis '1=z/bomb#temperature' 2>" + dir + "/stderr.txt </dev/null & " +
                          "echo $!";
  FILE* p = ::popen(cmd.c_str(), "r");
  int pid = 0;
  ASSERT_EQ(std::fscanf(p, "%d", &pid), 1);
  ::pclose(p);
  struct Killed {
    int pid;
    ~Killed() { ::kill(pid, SIGKILL); }
  } killed{pid};
  // Sixty megabytes go through the broker below: a loaded machine may take a while.
  auto patiently = [&](const std::string& topic, const std::string& payload) {
    bool seen = false;
    for (int wait = 0; wait < 6 && !seen; ++wait) seen = probe.waitFor(topic, payload);
    return seen;
  };
  ASSERT_TRUE(patiently("homeport/bomb/status", "online")) << fileText(dir + "/stderr.txt");

  const std::size_t half = 10 * 1024 * 1024;
  const std::string bomb = std::string(half, '[') + std::string(half, ']');
  for (int i = 0; i < 3; ++i) probe.publish("z/bomb", bomb);
  // Taken in order: once this is read, the bombs have been.
  probe.publish("z/bomb", R"({"temperature":77})");
  ASSERT_TRUE(patiently("homeport/bomb/axis/1", "77")) << fileText(dir + "/stderr.txt");
  const long peak = peakKilobytes(pid);
  ASSERT_GT(peak, 0);
#if !defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer freed memory waits in its quarantine, and the figure is
  // the sanitizer's, not the panel's; the notice is still checked there.
  EXPECT_LT(peak, 64 * 1024) << "kB at the peak";
#endif
  const std::string errors = fileText(dir + "/stderr.txt");
  EXPECT_EQ(count(errors, "z/bomb: a payload of 20971520 bytes, longer than the 65536 a message may have; ignored"), 1U)
      << errors;
}

// Home Assistant's controls on a live panel in a real terminal (tmux): each command
// sent as its discovery config says, to the topic it names.

using testing::TmuxSession;

// A program live in a terminal of its own beside a broker, announced to Home Assistant.
struct LivePanel {
  LivePanel(const std::string& program, const std::string& name)
      : id(name),
        broker(name),
        probe(broker.port, {"homeassistant/#", "homeport/" + name + "/#"}),
        files(program, "live-" + name),
        pane("live-" + name, 100, 26,
             "env SDL_AUDIODRIVER=dummy TERM=xterm-256color COLORTERM=truecolor " + program + " --terminal --printer " +
                 files.path("printer.txt") + " --mqtt " + broker.url() + " --mqtt-id " + name + " --mqtt-discovery 2>" +
                 files.path("stderr.txt")) {}
  ~LivePanel() {
    if (!pane.commandEnded()) pane.type("q");
    TmuxSession::waitFor([&] { return pane.commandEnded(); }, std::chrono::seconds(30));
  }
  std::string topic(const std::string& rest) const { return "homeport/" + id + "/" + rest; }
  // A field of an entity's config, once it has come.
  std::string configField(const std::string& component, const std::string& object, const std::string& field) {
    const std::string config = "homeassistant/" + component + "/homeport_" + id + "/" + object + "/config";
    TmuxSession::waitFor([&] { return !probe.last(config).empty(); }, std::chrono::seconds(30));
    const std::string payload = probe.last(config);
    if (payload.empty()) return {};
    return nlohmann::json::parse(payload).value(field, std::string());
  }
  bool paneShows(std::size_t row, const std::string& text) {
    return TmuxSession::waitFor([&] { return testing::rowText(pane.grid(), row).find(text) != std::string::npos; },
                                std::chrono::seconds(30));
  }
  bool topicIs(const std::string& rest, const std::string& payload) {
    return TmuxSession::waitFor([&] { return probe.last(topic(rest)) == payload; }, std::chrono::seconds(30));
  }
  std::vector<std::string> printed() const { return files.rows("printer.txt"); }

  std::string id;
  MqttBroker broker;
  MqttProbe probe;
  testing::HeadlessRun files;
  TmuxSession pane;
};

TEST(InboundLive, NumbersMoveTheReadoutsAndLampsAndThePrinterSelectHoldsALineUntilReady) {
  if (!testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  LivePanel live(HOMEPANEL_BIN, "panel");
  ASSERT_TRUE(live.topicIs("status", "online")) << live.pane.capture();
  const std::string inside = live.configField("number", "axis_0_set", "command_topic");
  const std::string daylight = live.configField("number", "axis_1_set", "command_topic");
  const std::string printer = live.configField("select", "printer_state", "command_topic");
  ASSERT_EQ(inside, live.topic("axis/0/set"));

  // Home Assistant sends a number of step 1 as a whole number.
  live.probe.publish(daylight, "10");
  live.probe.publish(inside, "72");
  EXPECT_TRUE(live.paneShows(11, " 10 ")) << live.pane.capture();
  EXPECT_TRUE(live.paneShows(3, " 72 ")) << live.pane.capture();
  EXPECT_TRUE(live.topicIs("lamp/porch_light", "ON"));
  EXPECT_TRUE(live.topicIs("lamp/attic_fan", "OFF"));

  // Off line: the status line and the state topic say so, and the attic fan's line waits.
  live.probe.publish(printer, "offline");
  EXPECT_TRUE(live.paneShows(25, "printer offline")) << live.pane.capture();
  EXPECT_TRUE(live.topicIs("printer/state", "offline"));
  // Grow lights came on at daylight 10: their line has been printed and sent.
  const std::string lines = live.topic("printer");
  ASSERT_TRUE(TmuxSession::waitFor([&] { return live.printed().size() == 1; }, std::chrono::seconds(30)));
  ASSERT_TRUE(TmuxSession::waitFor([&] { return live.probe.on(lines).size() == 1; }, std::chrono::seconds(30)));
  live.probe.publish(inside, "95");
  EXPECT_TRUE(live.topicIs("axis/0", "95"));
  EXPECT_TRUE(live.topicIs("lamp/attic_fan", "ON"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(live.printed().size(), 1U) << "printed while off line";
  EXPECT_EQ(live.probe.on(lines).size(), 1U);

  live.probe.publish(printer, "ready");
  EXPECT_TRUE(live.topicIs("printer/state", "ready"));
  // The ceiling fan's line follows the attic fan's.
  ASSERT_TRUE(TmuxSession::waitFor([&] { return live.probe.on(lines).size() == 3; }, std::chrono::seconds(30)));
  EXPECT_EQ(live.probe.on(lines).at(1).rfind("ATTIC FAN ON AT ", 0), 0U);
  EXPECT_EQ(live.probe.on(lines).at(2).rfind("LIVING AREA CEILING FAN ON AT ", 0), 0U);
  ASSERT_TRUE(TmuxSession::waitFor([&] { return live.printed().size() == 3; }, std::chrono::seconds(30)));
  EXPECT_EQ(live.printed().at(1).rfind("ATTIC FAN ON AT ", 0), 0U);
  EXPECT_TRUE(live.paneShows(3, " 95 ")) << live.pane.capture();

  // A state Home Assistant does not offer changes nothing. The panel takes its
  // messages in order: once an axis set after it is echoed, the panel has had it, and
  // the quit key cannot overtake it.
  live.probe.publish(printer, "jammed");
  live.probe.publish(live.topic("axis/2/set"), "5");
  ASSERT_TRUE(live.topicIs("axis/2", "5"));
  live.pane.type("q");
  ASSERT_TRUE(TmuxSession::waitFor([&] { return live.pane.commandEnded(); }, std::chrono::seconds(30)));
  EXPECT_EQ(live.pane.exitStatus(), 0);
  EXPECT_EQ(live.probe.last(live.topic("printer/state")), "ready");
  EXPECT_NE(live.files.read("stderr.txt").find("printer/state/set: a printer state is ready, offline"),
            std::string::npos)
      << live.files.read("stderr.txt");
}

TEST(InboundLive, ATapOnTheCatFlapIsExactlyOneOuting) {
  if (!testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  LivePanel live(CATDOOR_BIN, "flap");
  ASSERT_TRUE(live.topicIs("cat", "in")) << live.pane.capture();
  const std::string tap = live.configField("button", "button_A1_tap", "command_topic");
  ASSERT_EQ(tap, live.topic("button/A1/set"));
  const std::string press = live.configField("button", "button_A1_tap", "payload_press");

  live.probe.publish(tap, press);
  EXPECT_TRUE(live.topicIs("cat", "out")) << live.pane.capture();
  EXPECT_TRUE(live.paneShows(13, "OUT AT")) << live.pane.capture();
  ASSERT_TRUE(TmuxSession::waitFor([&] { return live.printed().size() == 1; }, std::chrono::seconds(30)));
  // A press held past the program's next look would bring the cat straight back in.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(live.probe.last(live.topic("cat")), "out");
  EXPECT_EQ(live.probe.last(live.topic("button/A1")), "up");
  ASSERT_EQ(live.printed().size(), 1U);
  EXPECT_EQ(live.printed()[0].rfind("THE CAT IS OUT AT ", 0), 0U) << live.printed()[0];

  live.probe.publish(tap, press);
  EXPECT_TRUE(live.topicIs("cat", "in"));
  EXPECT_TRUE(TmuxSession::waitFor([&] { return live.printed().size() == 2; }, std::chrono::seconds(30)));
  EXPECT_EQ(live.printed().at(1).rfind("THE CAT IS IN AT ", 0), 0U);
}

}  // namespace
}  // namespace homeport
