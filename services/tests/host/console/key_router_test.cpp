// The one way a live host's key goes: to the console while it is open or opening, to
// the volume knob, else to the machine as a break or a key typed.
#include "console/key_router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "pc_keys.h"

namespace homeport {
namespace {

using Keys = std::vector<std::string>;

// value() throws when a key has no text, so a wrong table row stops the test instead of routing
// something else.
std::string named(PcKey key, KeyModifiers mods = {}) { return pcKeyText(key, mods).value(); }

// Stands in for a sound device. Both calls count as a turn, even one that leaves the volume at a
// limit, so a chord that reaches the knob twice or not at all shows in `turns`.
struct TestKnob final : VolumeKnob {
  int changeVolume(int by) override {
    ++turns;
    volume = std::clamp(volume + by, 0, 100);
    return volume;
  }
  bool toggleMute() override {
    ++turns;
    muted = !muted;
    return muted;
  }
  int volume = kDefaultVolume;
  bool muted = false;
  int turns = 0;
};

// What reached the machine's keyboard. The break flag is polled before the queue and
// takes no place in it, so a break typed as a key is told from a break.
struct Reached {
  bool broke = false;
  Keys typed;
};

// Empties the keyboard and tells a break from typed keys by count. With "q" queued and a break
// pending, one key waits but two are polled, so `broke` is true and `typed` is {"q"}. Break text
// that was queued as a key gives one and one, so `broke` stays false.
Reached drain(Keyboard& keyboard) {
  // Counted before the first poll, since polling takes the keys out.
  const std::size_t queued = keyboard.waiting();
  Keys polled;
  // An empty string means that nothing is left to poll.
  for (std::string key = keyboard.poll(); !key.empty(); key = keyboard.poll()) polled.push_back(key);
  Reached reached;
  reached.broke = polled.size() > queued;
  // The queued keys are the last ones polled; whatever came before them is the break.
  reached.typed.assign(polled.end() - static_cast<std::ptrdiff_t>(queued), polled.end());
  return reached;
}

// Members are built in the order declared, so `wiring` has to stand before the console that is
// made from it.
struct Router : testing::MachineFixture {
  Wiring wiring;
  MachineConsole console{wiring};
  TestKnob knob;
};

TEST(KeyRouter, EachKeyGoesToTheConsoleTheVolumeOrTheMachine) {
  const std::string ctrlF8 = named(PcKey::f8, {.ctrl = true});
  const std::string ctrlF9 = named(PcKey::f9, {.ctrl = true});
  const std::string ctrlF10 = named(PcKey::f10, {.ctrl = true});
  struct Case {
    const char* what;
    bool consoleOpen;
    bool haveKnob;
    std::string key;
    KeyWent went;
    std::string notice;
    bool consoleOpenAfter;
    // An empty {} here means that neither a break nor a key got to the machine.
    Reached reached;
    int knobTurns;
  };
  const Case cases[] = {
      {"a letter is the program's", false, true, "q", KeyWent::machine, "", false, {false, {"q"}}, 0},
      {"a named key is the program's",
       false,
       true,
       named(PcKey::f9),
       KeyWent::machine,
       "",
       false,
       {false, {named(PcKey::f9)}},
       0},
      {"Ctrl+F1 is not a volume chord",
       false,
       true,
       named(PcKey::f1, {.ctrl = true}),
       KeyWent::machine,
       "",
       false,
       {false, {named(PcKey::f1, {.ctrl = true})}},
       0},
      {"Ctrl-Break is a break, not a key",
       false,
       true,
       std::string(kBreakText),
       KeyWent::machine,
       "",
       false,
       {true, {}},
       0},
      {"the console key opens the console",
       false,
       true,
       std::string(kConsoleKeyText),
       KeyWent::consoleOpened,
       "",
       true,
       {},
       0},
      {"Ctrl+F9 turns down", false, true, ctrlF9, KeyWent::volume, "volume 40 of 100", false, {}, 1},
      {"Ctrl+F10 turns up", false, true, ctrlF10, KeyWent::volume, "volume 60 of 100", false, {}, 1},
      {"Ctrl+F8 mutes", false, true, ctrlF8, KeyWent::volume, "sound muted (Ctrl+F8 gives it back)", false, {}, 1},
      {"without a card the chord says so and stays the host's",
       false,
       false,
       ctrlF10,
       KeyWent::volume,
       "no sound device: no volume to turn",
       false,
       {},
       0},
      {"the open console takes a letter", true, true, "q", KeyWent::console, "", true, {}, 0},
      {"the open console takes the volume chords", true, true, ctrlF10, KeyWent::console, "", true, {}, 0},
      {"the console key closes the console",
       true,
       true,
       std::string(kConsoleKeyText),
       KeyWent::consoleClosed,
       "",
       false,
       {},
       0},
      {"Ctrl-Break closes the console and breaks nothing",
       true,
       true,
       std::string(kBreakText),
       KeyWent::consoleClosed,
       "",
       false,
       {},
       0},
      {"Esc closes the console", true, true, named(PcKey::esc), KeyWent::consoleClosed, "", false, {}, 0},
  };
  for (const Case& c : cases) {
    // Made anew for each row: the volume chords all start from the default volume, and no open
    // console or waiting key carries over.
    Router r;
    // Opened directly, not by its key, so the row's key is the only one routed.
    if (c.consoleOpen) r.console.open();
    // A null knob stands for a host without a sound device; the chord must still be answered with
    // a notice and kept from the machine.
    const RoutedKey routed = routeKey(c.key, r.console, c.haveKnob ? &r.knob : nullptr, r.machine);
    EXPECT_EQ(routed.went, c.went) << c.what;
    EXPECT_EQ(routed.notice, c.notice) << c.what;
    EXPECT_EQ(r.console.isOpen(), c.consoleOpenAfter) << c.what;
    const Reached reached = drain(r.machine.keyboard());
    EXPECT_EQ(reached.broke, c.reached.broke) << c.what;
    EXPECT_EQ(reached.typed, c.reached.typed) << c.what;
    EXPECT_EQ(r.knob.turns, c.knobTurns) << c.what;
  }
}

// A line typed at the console acts on the machine at once, and none of its keys
// reaches the program.
TEST(KeyRouter, ALineTypedAtTheConsoleIsCarriedOutOnTheMachine) {
  Router r;
  const std::string enter = named(PcKey::enter);
  EXPECT_EQ(routeKey(std::string(kConsoleKeyText), r.console, nullptr, r.machine).went, KeyWent::consoleOpened);
  for (const char c : std::string("axis 0 95")) {
    EXPECT_EQ(routeKey(std::string(1, c), r.console, nullptr, r.machine).went, KeyWent::console) << c;
  }
  // Still unset after the whole line is typed, so the 95 below can come only from Enter.
  EXPECT_EQ(r.machine.gamePort().sensor(0), std::nullopt);
  // `console`, not `consoleClosed`: Enter on a line with text leaves the console open for the next
  // one.
  EXPECT_EQ(routeKey(enter, r.console, nullptr, r.machine).went, KeyWent::console);
  EXPECT_EQ(r.machine.gamePort().sensor(0), 95);
  EXPECT_TRUE(r.console.isOpen());
  for (const char c : std::string("end")) routeKey(std::string(1, c), r.console, nullptr, r.machine);
  // The end command leaves routeKey as a ProgramExit exception, so a caller gets no RoutedKey for
  // that Enter. The failure line is reached only if nothing was thrown.
  try {
    routeKey(enter, r.console, nullptr, r.machine);
    ADD_FAILURE() << "an end line at the console ends the run";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 0);
  }
  // Drained once, after both lines, so it covers the opening key, every letter and both Enters.
  const Reached reached = drain(r.machine.keyboard());
  EXPECT_FALSE(reached.broke);
  EXPECT_EQ(reached.typed, Keys{});
}

}  // namespace
}  // namespace homeport
