// A panel on a real broker between runs: a normal end leaves its device in Home
// Assistant (the configs and the last state retained, the panel offline), and
// --mqtt-forget empties exactly what is the panel's, earlier versions' configs
// included, and nothing of another panel's.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "mqtt_broker.h"

namespace homeport {
namespace {

using testing::MqttBroker;
using testing::MqttProbe;

// The status stays -1 unless the shell exits normally. No exit code equals -1, so a run that was
// killed fails a check for 0 as well as one for 2.
struct Ran {
  int status = -1;
  std::string out, errors;
};

// Blocks until the program ends. The arguments reach the shell unquoted, so it splits them at
// spaces. Each run overwrites the two output files in `dir`, which is why their text is copied
// into the result.
Ran homepanel(const std::string& args, const std::string& dir) {
  const std::string cmd =
      std::string(HOMEPANEL_BIN) + " " + args + " >" + dir + "/stdout.txt 2>" + dir + "/stderr.txt </dev/null";
  // This is a wait status, not an exit code: on Linux an exit with 2 arrives here as 512, and
  // WEXITSTATUS turns it back into 2.
  const int raw = std::system(cmd.c_str());
  const auto read = [&](const std::string& name) {
    std::ifstream in(dir + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read("stdout.txt"), read("stderr.txt")};
}

// What the broker retains under `filters`, as a client that comes later finds it.
std::map<std::string, std::string> retainedOn(int port, const std::vector<std::string>& filters) {
  // A new subscription is what makes a broker send its retained messages with the retain flag set;
  // a client already subscribed gets the same publish without it. Hence a fresh probe for each
  // look.
  MqttProbe later(port, filters);
  later.sync();
  std::map<std::string, std::string> kept;
  for (const auto& m : later.messages()) {
    if (m.retained) kept[m.topic] = m.payload;
  }
  return kept;
}

TEST(ForgetOnBroker, ANormalEndLeavesTheDeviceAndForgetEmptiesOnlyThePanels) {
  MqttBroker broker("forget");
  const std::string dir = broker.dir.string();
  const std::string oldConfig = "homeassistant/sensor/homeport_porch/from_before/config";
  const std::string othersConfig = "homeassistant/sensor/homeport_attic/axis_0/config";
  {
    MqttProbe house(broker.port, {});
    house.publish(oldConfig, R"({"name":"an entity of an earlier version"})", true);
    house.publish("homeport/porch/axis/0/set", "50", true);  // a retained command, left by someone
    house.publish(othersConfig, R"({"name":"another panel's"})", true);
    house.publish("homeport/attic/status", "offline", true);
    ASSERT_TRUE(house.sync());
  }
  // Subscribed before the panel starts, so it sees each config as it is published. It also
  // receives the two configs retained above, which the count below has to leave out.
  MqttProbe probe(broker.port, {"homeassistant/#", "homeport/porch/status"});
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before the panel opens it.
  std::ofstream(dir + "/script.txt") << "at 3 end\n";
  const Ran run = homepanel("--headless --script " + dir + "/script.txt --printer " + dir + "/printer.txt --mqtt " +
                                broker.url() + " --mqtt-discovery --mqtt-id porch",
                            dir);
  ASSERT_EQ(run.status, 0) << run.errors;
  // The status goes last, so the configs have come when it has.
  ASSERT_TRUE(probe.waitFor("homeport/porch/status", "offline"));

  const std::vector<std::string> everything{"homeassistant/#", "homeport/#"};
  std::map<std::string, std::string> kept = retainedOn(broker.port, everything);
  // Indexing adds an empty entry for a topic that is not retained, so a missing status compares as
  // "" and fails here.
  EXPECT_EQ(kept["homeport/porch/status"], "offline");
  EXPECT_EQ(kept["homeport/porch/lamp/attic_fan"], "OFF") << "the last state stays";
  std::size_t announced = 0;
  for (const auto& m : probe.messages()) {
    if (m.topic.rfind("homeassistant/", 0) != 0 || m.topic == oldConfig || m.topic == othersConfig) continue;
    ++announced;
    EXPECT_FALSE(m.payload.empty()) << m.topic;
    EXPECT_EQ(kept[m.topic], m.payload) << "left in place at the end: " << m.topic;
  }
  // Without a minimum, the loop above would pass if nothing had been announced.
  EXPECT_GE(announced, 20U);

  const Ran forget = homepanel("--mqtt " + broker.url() + " --mqtt-id porch --mqtt-forget", dir);
  ASSERT_EQ(forget.status, 0) << forget.errors;
  EXPECT_NE(forget.out.find("homeport/porch forgotten"), std::string::npos) << forget.out;
  EXPECT_EQ(forget.errors, "") << "a panel that ended says nothing of one online";
  // Replaces the whole map, so entries added by indexing above cannot pass for retained topics
  // below.
  kept = retainedOn(broker.port, everything);
  for (const auto& [topic, payload] : kept) {
    EXPECT_EQ(topic.find("homeport_porch"), std::string::npos) << topic << " is still retained";
    // rfind from position 0 yields 0 only for a topic that begins with the prefix. This also
    // covers the retained command on axis/0/set, which the panel did not publish.
    EXPECT_NE(topic.rfind("homeport/porch/", 0), 0U) << topic << " is still retained";
  }
  EXPECT_EQ(kept[othersConfig], R"({"name":"another panel's"})");
  EXPECT_EQ(kept["homeport/attic/status"], "offline");
  // Home Assistant was told: an empty config for each, the old one's too.
  for (const auto& m : probe.messages()) {
    if (m.topic.rfind("homeassistant/", 0) == 0 && m.topic != othersConfig) {
      // An empty retained publish deletes what the broker kept, yet still reaches current
      // subscribers, so the last payload seen is "".
      EXPECT_EQ(probe.last(m.topic), "") << m.topic;
    }
  }
  // Two messages: the retained config received on subscribing, then the empty one that cleared it.
  EXPECT_EQ(probe.on(oldConfig).size(), 2U);
}

TEST(ForgetOnBroker, ABrokerThatCannotBeHadIsStatusTwoWithTheReason) {
  // This broker runs but refuses anonymous clients, so the second case fails at login rather than
  // at connecting.
  MqttBroker closed("forget-closed", "allow_anonymous false\n");
  const std::string dir = closed.dir.string();
  const std::string nobody = "mqtt://127.0.0.1:" + std::to_string(testing::freeLoopbackPort());
  struct Case {
    std::string args, says;
  };
  for (const Case& c : {Case{"--mqtt " + nobody + " --mqtt-forget", "cannot reach the broker"},
                        Case{"--mqtt " + closed.url() + " --mqtt-forget", "not authorised"},
                        Case{"--mqtt-forget", "need --mqtt URL"}}) {
    const Ran r = homepanel(c.args, dir);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.errors;
    EXPECT_NE(r.errors.find(c.says), std::string::npos) << c.args << "\n" << r.errors;
    EXPECT_EQ(r.out, "") << c.args;
  }
}

}  // namespace
}  // namespace homeport
