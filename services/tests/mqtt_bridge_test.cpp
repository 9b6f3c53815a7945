// The bridge on its own, beside a bare machine: a sensor that falls silent, and the
// bound on the printed lines that wait for a broker that is away.
#include "mqtt/mqtt_bridge.h"

#include <gtest/gtest.h>

#include <thread>

#include "machine_fixture.h"
#include "mqtt_broker.h"

namespace homeport {
namespace {

using testing::MachineFixture;
using testing::MqttBroker;
using testing::MqttProbe;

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
  probe.publish("homeport/bare/axis/0/set", "72");
  ASSERT_TRUE(f.readUntil([&] { return f.machine.gamePort().sensor(0) == 72; }));
  const auto heard = std::chrono::steady_clock::now();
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
