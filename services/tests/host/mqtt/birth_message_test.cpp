// Home Assistant's birth message: the answer's wait, and on a real broker every
// config and the state again after a live "online", none after a retained one.
#include "mqtt/birth_message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "machine_fixture.h"
#include "mqtt/mqtt_bridge.h"
#include "mqtt_broker.h"

namespace homeport {
namespace {

using namespace std::chrono_literals;
using testing::MqttBroker;
using testing::MqttProbe;

TEST(BirthMessage, OnlyALiveOnlineIsAnsweredAfterAShortRandomWait) {
  BirthMessage birth;
  struct Case {
    const char* payload;
    bool retained;
    bool answered;
  };
  for (const Case& c : {Case{"online", false, true}, Case{"online", true, false}, Case{"offline", false, false},
                        Case{"", false, false}, Case{"online ", false, false}}) {
    const auto wait = birth.answer(c.payload, c.retained);
    ASSERT_EQ(wait.has_value(), c.answered) << "'" << c.payload << "' retained " << c.retained;
  }
  // Panels that hear the same birth do not all answer at the same moment.
  std::set<long> waits;
  for (int i = 0; i < 50; ++i) {
    const auto wait = birth.answer("online", false);
    ASSERT_TRUE(wait);
    EXPECT_GE(*wait, BirthMessage::kSoonest);
    EXPECT_LE(*wait, BirthMessage::kLatest);
    waits.insert(wait->count());
  }
  EXPECT_GT(waits.size(), 10U);
}

struct BridgeOnBroker : testing::MachineFixture {
  explicit BridgeOnBroker(const MqttBroker& broker) {
    std::string error;
    settings.broker = *parseBrokerUrl(broker.url(), error);
    settings.id = "bare";
    settings.discovery = true;
    subject.wiring.axes[0] = "inside temp F";
    subject.wiring.axisUnits[0] = "°F";
    subject.wiring.buttons[0] = "door";
    bridge = MqttBridge::start(settings, subject, error, [](const std::string&) {});
    if (!bridge) throw std::runtime_error(error);
  }
  std::vector<std::string> configTopics() const {
    std::vector<std::string> out;
    for (const auto& c : MqttBridge::discoveryConfigsOf(settings, subject)) out.push_back(c.topic);
    return out;
  }
  MqttSettings settings;
  MqttBridge::Subject subject{"bare", "test", {}, true};
  std::unique_ptr<MqttBridge> bridge;
};

TEST(BirthMessageOnBroker, EveryConfigAndTheStateAgainAfterALiveOnlineNoneAfterARetainedOne) {
  MqttBroker broker("birth");
  {
    // Home Assistant's birth of some time ago, kept by the broker.
    MqttProbe ha(broker.port, {});
    ha.publish("homeassistant/status", "online", true);
    ASSERT_TRUE(ha.sync());
  }
  MqttProbe probe(broker.port, {"homeassistant/+/+/+/config", "homeport/bare/#"});
  BridgeOnBroker panel(broker);
  panel.bridge->deliverDue(panel.machine);
  const std::vector<std::string> configs = panel.configTopics();
  // The axis's sensor and number, the button's binary sensor and switch, the screen.
  ASSERT_EQ(configs.size(), 5U);
  const std::string state = "homeport/bare/axis/0";
  const auto allCame = [&](std::size_t times) {
    bool all = probe.waitForCount(state, times);
    for (const std::string& topic : configs) all = probe.waitForCount(topic, times) && all;
    return all;
  };
  ASSERT_TRUE(allCame(1));
  // Longer than the latest answer: the retained birth brought no second burst.
  std::this_thread::sleep_for(BirthMessage::kLatest + 1500ms);
  for (const std::string& topic : configs) EXPECT_EQ(probe.on(topic).size(), 1U) << topic;
  EXPECT_EQ(probe.on(state).size(), 1U);

  const auto born = std::chrono::steady_clock::now();
  probe.publish("homeassistant/status", "online");
  ASSERT_TRUE(allCame(2));
  EXPECT_GE(std::chrono::steady_clock::now() - born, BirthMessage::kSoonest) << "answered without a wait";
  for (const std::string& topic : configs) {
    const auto payloads = probe.on(topic);
    ASSERT_EQ(payloads.size(), 2U) << topic;
    EXPECT_EQ(payloads[1], payloads[0]) << topic;
    EXPECT_FALSE(payloads[1].empty()) << topic;
  }
  EXPECT_EQ(probe.last("homeport/bare/status"), "online");
  panel.bridge->finish();
}

}  // namespace
}  // namespace homeport
