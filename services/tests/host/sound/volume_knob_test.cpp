// The volume keys, the hosts' own: Ctrl+F8 to Ctrl+F10.
#include "sound/volume_knob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace homeport {
namespace {

struct Knob final : VolumeKnob {
  // Returns the level after clamping, which is the number the expected messages quote: 50 + 10
  // gives "volume 60 of 100".
  int changeVolume(int by) override { return volume = std::clamp(volume + by, 0, 100); }
  bool toggleMute() override { return muted = !muted; }
  int volume = 50;
  bool muted = false;
};

TEST(VolumeKeys, CtrlF8ToF10TurnTheKnobAndEveryOtherKeyIsTheProgramsOwn) {
  Knob knob;
  struct Case {
    std::string key;  // as the PC keyboard gives it
    std::optional<std::string> said;
  };
  // The order matters, since one knob serves all the cases: 50 goes to 60 and back, then the same
  // key mutes and unmutes. Reordering them changes the expected texts.
  const Case cases[] = {
      {std::string{'\0', 103}, "volume 60 of 100"},                     // Ctrl+F10
      {std::string{'\0', 102}, "volume 50 of 100"},                     // Ctrl+F9
      {std::string{'\0', 101}, "sound muted (Ctrl+F8 gives it back)"},  // Ctrl+F8
      {std::string{'\0', 101}, "sound back"},
      {std::string{'\0', 68}, std::nullopt},   // F10 alone
      {std::string{'\0', 104}, std::nullopt},  // Alt+F1
      {"q", std::nullopt},
      {std::string(1, '\x1d'), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(turnVolume(c.key, &knob), c.said) << static_cast<int>(c.key.back());
  // The cases leave the volume at 50, so the fifth step reaches 100 and the last three must stay
  // there.
  for (int i = 0; i < 8; ++i) turnVolume(std::string{'\0', 103}, &knob);
  EXPECT_EQ(knob.volume, 100);
  // Without a knob, a volume key still gets an answer, not nullopt.
  EXPECT_EQ(turnVolume(std::string{'\0', 103}, nullptr), "no sound device: no volume to turn");
}

}  // namespace
}  // namespace homeport
