// The panel's topic tree: every topic as the house sees it on the wire, and incoming
// topics read back, the wrong ones among them.
#include "mqtt/topics.h"

#include <gtest/gtest.h>

namespace homeport {
namespace {

TEST(PanelTopics, EachTopicUnderPrefixAndId) {
  const PanelTopics hall("homeport", "hall");
  struct Case {
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      {hall.base(), "homeport/hall"},
      {hall.status(), "homeport/hall/status"},
      {hall.axis(0), "homeport/hall/axis/0"},
      {hall.axis(3), "homeport/hall/axis/3"},
      {hall.button(Button::a1), "homeport/hall/button/A1"},
      {hall.button(Button::b2), "homeport/hall/button/B2"},
      {hall.button("A2"), "homeport/hall/button/A2"},
      {hall.lamp(snakeCase("atticFan")), "homeport/hall/lamp/attic_fan"},
      {hall.phase(), "homeport/hall/phase"},
      {hall.minutesLeft(), "homeport/hall/phase/minutes_left"},
      {hall.printer(), "homeport/hall/printer"},
      {hall.printerState(), "homeport/hall/printer/state"},
      {hall.printerStateSet(), "homeport/hall/printer/state/set"},
      {hall.shown("cat"), "homeport/hall/cat"},
      {hall.shown("freeze_alarm"), "homeport/hall/freeze_alarm"},
      {hall.screen(), "homeport/hall/screen"},
      {hall.axisSet(2), "homeport/hall/axis/2/set"},
      {hall.buttonSet(Button::b1), "homeport/hall/button/B1/set"},
      {hall.axisSetFilter(), "homeport/hall/axis/+/set"},
      {hall.buttonSetFilter(), "homeport/hall/button/+/set"},
      // A prefix of several levels is kept as it is.
      {PanelTopics("house/a", "hall").axis(1), "house/a/hall/axis/1"},
      {PanelTopics::at("house/a/hall").status(), "house/a/hall/status"},
      {discoveryTopic("binary_sensor", "homeport_hall", "lamp_attic_fan"),
       "homeassistant/binary_sensor/homeport_hall/lamp_attic_fan/config"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(PanelTopics, IncomingTopicsReadBackAndOthersAreNotThePanels) {
  using Kind = SetTopic::Kind;
  const PanelTopics hall("house/a", "hall");
  struct Case {
    const char* topic;
    std::optional<SetTopic> want;
  };
  const Case cases[] = {
      {"house/a/hall/axis/0/set", SetTopic{Kind::axis, 0}},
      {"house/a/hall/axis/3/set", SetTopic{Kind::axis, 3}},
      {"house/a/hall/button/A1/set", SetTopic{Kind::button, 0, Button::a1}},
      {"house/a/hall/button/B2/set", SetTopic{Kind::button, 0, Button::b2}},
      {"house/a/hall/printer/state/set", SetTopic{Kind::printerState}},
      {"house/a/hall/printer/set", std::nullopt},
      {"house/a/hall/printer/state/x/set", std::nullopt},
      {"house/a/hall/printer/State/set", std::nullopt},
      // A button topic with a name that is none of the four is told to its sender.
      {"house/a/hall/button/C1/set", SetTopic{Kind::unknownButton}},
      {"house/a/hall/button/a1/set", SetTopic{Kind::unknownButton}},
      {"house/a/hall/button//set", SetTopic{Kind::unknownButton}},
      {"house/a/hall/button/A1/x/set", SetTopic{Kind::unknownButton}},
      // Axes beyond the game port's four, or not one digit.
      {"house/a/hall/axis/4/set", std::nullopt},
      {"house/a/hall/axis/00/set", std::nullopt},
      {"house/a/hall/axis/-1/set", std::nullopt},
      {"house/a/hall/axis//set", std::nullopt},
      {"house/a/hall/axis/+/set", std::nullopt},
      // Levels too many or too few.
      {"house/a/hall/axis/0/x/set", std::nullopt},
      {"house/a/hall/axis/0/set/x", std::nullopt},
      {"house/a/hall/button/A1", std::nullopt},
      {"house/a/hall/set", std::nullopt},
      {"house/a/hall//set", std::nullopt},
      {"house/a/hall/button/set", std::nullopt},
      // Another panel's, even one whose id begins with this one's, or another prefix.
      {"house/a/hal/axis/0/set", std::nullopt},
      {"house/a/hallway/axis/0/set", std::nullopt},
      {"house/a/hall_axis/0/set", std::nullopt},
      {"house/b/hall/axis/0/set", std::nullopt},
      {"a/hall/axis/0/set", std::nullopt},
      {"xhouse/a/hall/axis/0/set", std::nullopt},
      // What the panel itself publishes is not taken back in.
      {"house/a/hall/axis/0", std::nullopt},
      {"house/a/hall/status", std::nullopt},
      {"house/a/hall/printer/state", std::nullopt},
      {"house/a/hall/screen", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(hall.parseSet(c.topic), c.want) << c.topic;
}

TEST(PanelTopics, EverySetTopicBuiltIsReadBackAsWhatItSets) {
  const PanelTopics hall("homeport", "hall");
  for (int a = 0; a < 4; ++a) EXPECT_EQ(hall.parseSet(hall.axisSet(a)), (SetTopic{SetTopic::Kind::axis, a}));
  for (const Button b : {Button::a1, Button::a2, Button::b1, Button::b2}) {
    EXPECT_EQ(hall.parseSet(hall.buttonSet(b)), (SetTopic{SetTopic::Kind::button, 0, b}));
  }
  EXPECT_EQ(hall.parseSet(hall.printerStateSet()), (SetTopic{SetTopic::Kind::printerState}));
}

}  // namespace
}  // namespace homeport
