// What the house sees of a program as it runs: each program run headless as a user
// runs it, beside a real mosquitto, its states read from its picture as they change —
// the cat in and out, the freezing alarm, the phase of homepanel's day — and the
// picture itself as the PNG a snapshot writes at the same moment.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "files/screen_dumps.h"
#include "headless_run.h"
#include "machine_fixture.h"
#include "mqtt/machine_watcher.h"
#include "mqtt/mqtt_bridge.h"
#include "mqtt_broker.h"

namespace homeport {
namespace {

using testing::HeadlessRun;
using testing::MqttBroker;
using testing::MqttProbe;

// A program run headless to its end on a broker of its own, and every message the
// panel sent meanwhile, in order.
struct RunOnBroker {
  RunOnBroker(const std::string& program, const std::string& name, const std::string& script,
              const std::string& options = "")
      : id(name), broker(name), probe(broker.port, {"homeport/#"}), run(program, name) {
    run.run(script, "--mqtt " + broker.url() + " --mqtt-id " + name + " " + options);
    // The status goes last, so everything else has come once it has.
    finished = probe.waitFor(topic("status"), "offline");
  }
  std::string topic(const std::string& rest) const { return "homeport/" + id + "/" + rest; }
  std::vector<std::string> on(const std::string& rest) const { return probe.on(topic(rest)); }
  // The picture the panel sent last, decoded from a file of its own.
  Picture lastPicture() {
    const auto pictures = on("screen");
    if (pictures.empty()) return {};
    std::ofstream(run.path("sent.png"), std::ios::binary) << pictures.back();
    return readSnapshot(run.path("sent.png"));
  }

  std::string id;
  MqttBroker broker;
  MqttProbe probe;
  HeadlessRun run;
  bool finished = false;
};

using Payloads = std::vector<std::string>;

TEST(MachineWatcher, TheCatInAndOutAsTheMonitorShowsItWithOneLineEach) {
  RunOnBroker r(CATDOOR_BIN, "cat", "at 1 button A1 tap\nat 3 button A1 tap\nat 5 end\n");
  ASSERT_EQ(r.run.status, 0) << r.run.errors;
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.on("cat"), (Payloads{"in", "out", "in"}));
  const auto lines = r.on("printer");
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].rfind("THE CAT IS OUT AT ", 0), 0U) << lines[0];
  EXPECT_EQ(lines[1].rfind("THE CAT IS IN AT ", 0), 0U) << lines[1];
}

TEST(MachineWatcher, TheFreezingAlarmWhileItsLineShows) {
  struct Case {
    const char* name;
    const char* script;
    Payloads alarm;
    std::size_t lines;
  };
  const Case cases[] = {
      // Still freezing at 30: the line stands; at 40 it is wiped.
      {"freeze",
       "at 0 axis 0 70\nat 0 axis 1 60\nat 1 axis 1 20\nat 3 axis 1 30\nat 4 axis 1 40\nat 6 end\n",
       {"OFF", "ON", "OFF"},
       2},
      // A printer that stays off line: after its time-out (20 s) the message under the
      // alarm line scrolls it up a row, where it still stands.
      {"freeze-offline",
       "at 0 axis 0 70\nat 0 axis 1 60\nat 0 printer offline\nat 1 axis 1 20\nat 30 end\n",
       {"OFF", "ON"},
       0},
  };
  for (const Case& c : cases) {
    RunOnBroker r(FREEZEWATCH_BIN, c.name, c.script);
    ASSERT_EQ(r.run.status, 0) << c.name << ": " << r.run.errors;
    ASSERT_TRUE(r.finished) << c.name;
    EXPECT_EQ(r.on("freeze_alarm"), c.alarm) << c.name;
    EXPECT_EQ(r.on("printer").size(), c.lines) << c.name;
  }
}

// A day of two minutes, a night of one, and the wake-up call between them.
TEST(MachineWatcher, ThePhaseOfHomepanelsDayAsItsBannersShowIt) {
  RunOnBroker r(HOMEPANEL_BIN, "phase", "clock 2026-12-22 10:15:30\nat 0 axis 0 70\nat 0 axis 1 50\nat 200 end\n");
  ASSERT_EQ(r.run.status, 0) << r.run.errors;
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.on("phase"), (Payloads{"day", "night", "wake-up", "day"}));
  const auto minutes = r.on("phase/minutes_left");
  ASSERT_FALSE(minutes.empty());
  EXPECT_EQ(minutes.front(), "2");
  for (const char* left : {"1", "0"}) {
    EXPECT_NE(std::find(minutes.begin(), minutes.end(), left), minutes.end()) << left;
  }
}

// The last picture always goes out, the one the program leaves as it ends too, in
// the 40-column picture and in the 80-column screen the quit key leaves.
TEST(MachineWatcher, ThePictureSentIsTheSnapshotOfTheSameMomentPixelForPixel) {
  struct Case {
    const char* name;
    const char* script;
    int width;
  };
  const Case cases[] = {
      {"picture40", "at 1 button A1 tap\nat 1.2 snapshot @snap.png\nat 1.3 end\n", 320},
      {"picture80", "at 1 button A1 tap\nat 2 button A1 tap\nat 3 key q\nat 4 snapshot @snap.png\n", 640},
  };
  for (const Case& c : cases) {
    RunOnBroker r(CATDOOR_BIN, c.name, c.script);
    ASSERT_EQ(r.run.status, 0) << c.name << ": " << r.run.errors;
    ASSERT_TRUE(r.finished) << c.name;
    const Picture sent = r.lastPicture();
    const Picture snapped = readSnapshot(r.run.path("snap.png"));
    EXPECT_EQ(sent.width, c.width) << c.name;
    EXPECT_EQ(sent.height, 200) << c.name;
    EXPECT_EQ(snapped.width, sent.width) << c.name;
    EXPECT_TRUE(sent.pixels == snapped.pixels) << c.name;
    // Sent as the snapshot writes it: the same bytes.
    EXPECT_EQ(r.on("screen").back(), r.run.read("snap.png")) << c.name;
  }
}

// A picture that changes at every input read goes out twice a second at most, and
// the last change once its half second is over.
TEST(MachineWatcher, ThePictureAtMostTwiceASecondAndTheLastChangeAlways) {
  MqttBroker broker("rate");
  MqttProbe probe(broker.port, {"homeport/bare/#"});
  testing::MachineFixture f;
  MqttSettings s;
  std::string error;
  s.broker = *parseBrokerUrl(broker.url(), error);
  s.id = "bare";
  auto bridge = MqttBridge::start(s, {"bare", "test", {}, true}, error, [](const std::string&) {});
  ASSERT_TRUE(bridge) << error;
  bridge->attach(f.host, f.machine);
  ASSERT_TRUE(probe.waitFor("homeport/bare/status", "online"));
  Screen& screen = f.machine.screen();
  screen.setScreenMode(1, 0);
  const auto start = std::chrono::steady_clock::now();
  int x = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1600)) {
    screen.fillBox(x % 320, 0, x % 320, 10, 1 + x % 3);
    ++x;
    f.machine.inputRead();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto changing = std::chrono::steady_clock::now() - start;
  const std::string final = snapshotPng(screen);
  // The reads go on with the picture still: the last change goes out after its wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (probe.last("homeport/bare/screen") != final && std::chrono::steady_clock::now() < until) {
    f.machine.inputRead();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(probe.last("homeport/bare/screen"), final);
  const auto sent = probe.on("homeport/bare/screen").size();
  // One at the start of each half second it changed in, and the last.
  EXPECT_LE(sent, static_cast<std::size_t>(changing / MachineWatcher::kPictureEvery) + 2) << sent;
  EXPECT_GE(sent, 2U);
}

// A sensor that keeps saying the same value is still heard: with --mqtt-stale, whose
// axes expire in Home Assistant, the value goes out again each time; without it, once.
TEST(MachineWatcher, AnAxisHeardAgainIsSentAgainOnlyWhereSilenceCounts) {
  for (const bool stale : {true, false}) {
    MqttBroker broker(stale ? "heard-stale" : "heard");
    MqttProbe probe(broker.port, {"homeport/bare/axis/+"});
    testing::MachineFixture f;
    MqttSettings s;
    std::string error;
    s.broker = *parseBrokerUrl(broker.url(), error);
    s.id = "bare";
    if (stale) s.staleSeconds = 600;
    auto bridge = MqttBridge::start(s, {"bare", "test", {}, true}, error, [](const std::string&) {});
    ASSERT_TRUE(bridge) << error;
    bridge->attach(f.host, f.machine);
    auto readUntil = [&](const std::function<bool()>& done) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!done() && std::chrono::steady_clock::now() < until) {
        f.machine.inputRead();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return done();
    };
    ASSERT_TRUE(readUntil([&] { return probe.last("homeport/bare/axis/0") == "none"; }));
    for (int i = 1; i <= 3; ++i) {
      probe.publish("homeport/bare/axis/0/set", "72");
      ASSERT_TRUE(bridge->waitFor([&](const auto& state) { return state.messages >= static_cast<std::size_t>(i); },
                                  std::chrono::seconds(20)));
      ASSERT_TRUE(readUntil([&] { return probe.on("homeport/bare/axis/0").size() >= (stale ? 1U + i : 2U); }));
    }
    // The machine reads on: nothing more comes of the three messages. Axis 1, set
    // after them, comes after anything they brought.
    for (int i = 0; i < 50; ++i) f.machine.inputRead();
    f.machine.setAxis(1, 5);
    ASSERT_TRUE(readUntil([&] { return probe.last("homeport/bare/axis/1") == "5"; }));
    const auto sent = probe.on("homeport/bare/axis/0");
    EXPECT_EQ(sent.size(), stale ? 4U : 2U) << stale;
    EXPECT_EQ(sent.back(), "72");
  }
}

TEST(MachineWatcher, NoPictureWhenToldNot) {
  RunOnBroker r(CATDOOR_BIN, "nopicture", "at 1 button A1 tap\nat 2 end\n", "--mqtt-screen off");
  ASSERT_EQ(r.run.status, 0) << r.run.errors;
  ASSERT_TRUE(r.finished);
  EXPECT_TRUE(r.on("screen").empty());
  EXPECT_EQ(r.on("cat"), (Payloads{"in", "out"}));
}

}  // namespace
}  // namespace homeport
