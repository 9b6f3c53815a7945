// The house's messages on their way to the machine, without a broker: the test plays
// the network thread and the machine's input reads.
#include "mqtt/inbound_topics.h"

#include <gtest/gtest.h>

#include <thread>

#include "machine_fixture.h"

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
  EXPECT_EQ(notices[0], "mqtt: axis 0 has heard nothing for 0.300000 s: read as disconnected");
  EXPECT_EQ(notices[1], "mqtt: axis 1 has heard nothing for 0.300000 s: read as disconnected");
}

}  // namespace
}  // namespace homeport
