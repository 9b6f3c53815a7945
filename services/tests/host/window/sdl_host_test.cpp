// The window as a person meets it, under an X server of the test's own: the picture's
// exact pixels beside the panel, fullscreen, the screenshot key, a quiet start, and a
// game controller plugged in and out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "clock.h"
#include "headless_run.h"
#include "live_window.h"
#include "machine.h"
#include "window/sdl_host.h"
#include "window_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace homeport {
namespace {

using testing::eventually;
using testing::HeadlessRun;
using testing::LiveProgram;
using testing::Probe;
using testing::Rect;
using testing::Window;
using testing::XServer;

// The programs run one after another on the fixture's X server, and each LiveProgram lives only
// for its own pass of the loop. An ASSERT that fails returns from the whole test, so the programs
// after it in the list are not tried.
TEST_F(Window, EachProgramShowsItsExactPixelsBesideThePanel) {
  for (const auto& [name, binary] : std::vector<std::pair<std::string, std::string>>{{"homepanel", HOMEPANEL_BIN},
                                                                                     {"catdoor", CATDOOR_BIN},
                                                                                     {"freezewatch", FREEZEWATCH_BIN},
                                                                                     {"clockview", CLOCKVIEW_BIN},
                                                                                     {"tempview", TEMPVIEW_BIN}}) {
    SCOPED_TRACE(name);
    LiveProgram p(x, binary, "pixels-" + name);
    const auto probe = p.shown();
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->title, name);
    const auto captured = capturePicture(p, "screen");
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->differing, 0);
    const Picture& screen = captured->screen;
    // Read after the capture, so the rectangles describe the layout the screen was taken with
    // rather than the one at start-up.
    const Probe now = p.probe();
    const Rect window = now.at("window");
    const Rect picture = now.at("picture");
    const Rect panel = now.at("panel");
    // 4:3 within a pixel, and the panel beside it, inside the window.
    EXPECT_LE(std::abs(picture.w * 3 - picture.h * 4), 4);
    EXPECT_GE(panel.x, picture.x + picture.w);
    // The panel's rectangle counts from the window's own left edge, so its right edge is compared
    // with the window's width, not with a screen position.
    EXPECT_EQ(panel.x + panel.w, window.w);
    // The panel is drawn: its heading shows more than one colour.
    std::set<std::uint32_t> colours;
    const Rect heading = now.at("help");
    for (int dx = 0; dx < heading.w; ++dx) {
      // The capture is in screen coordinates and the heading in window coordinates, hence the sum.
      // One row of pixels through the heading's middle is enough to meet both lettering and
      // background.
      const Rgb c = screen.at(window.x + heading.x + dx, window.y + heading.centreY());
      colours.insert(static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b));
    }
    EXPECT_GE(colours.size(), 2U);
  }
}

TEST_F(Window, APictureThatChangesAloneLeavesThePanelAsItWasBuilt) {
  // clockview's clock moves each second; nothing on its panel moves with it.
  LiveProgram p(x, CLOCKVIEW_BIN, "builds");
  const auto shown = p.shown();
  ASSERT_TRUE(shown);
  // The first frames and the focus settle the panel.
  const auto settled = p.waitFor([&](const Probe& q) { return q.uploads >= shown->uploads + 2; });
  ASSERT_TRUE(settled);
  // Uploads count pictures and builds count panels. If the panel settled at upload 5 with 9
  // builds, this waits for upload 8 and the builds must still be 9.
  const auto later = p.waitFor([&](const Probe& q) { return q.uploads >= settled->uploads + 3; });
  ASSERT_TRUE(later);
  EXPECT_EQ(later->builds, settled->builds) << "pictures " << settled->uploads << " to " << later->uploads;
}

TEST_F(Window, FullscreenKeepsThePictureAtFourToThreeAndTheSmallestWindowKeepsThePanelWhole) {
  LiveProgram p(x, HOMEPANEL_BIN, "fullscreen");
  ASSERT_TRUE(p.shown());
  p.keys("alt+Return");
  // Size and picture are asked for in the same probe as the flag, so the rectangles checked below
  // come from a layout already made for the whole screen.
  const auto full = p.waitFor([](const Probe& q) {
    const Rect w = q.at("window");
    return q.fullscreen && w.w == XServer::kWidth && w.h == XServer::kHeight && q.at("picture").h > 0;
  });
  ASSERT_TRUE(full) << "the window did not fill the screen";
  // As large as what the panel leaves allows, at 4:3, centred in it.
  const Rect picture = full->at("picture");
  const Rect panel = full->at("panel");
  EXPECT_EQ(panel.x + panel.w, XServer::kWidth);
  // Either the height runs out first or the width left of the panel does; whichever it is, the
  // picture must reach that limit.
  EXPECT_TRUE(picture.h == XServer::kHeight || picture.w == panel.x) << picture.w << " x " << picture.h;
  // A row too many or too few moves this difference by 4 and a column by 3, so the bound forgives
  // one pixel of rounding: 853 x 640 gives 2559 - 2560 = -1.
  EXPECT_LE(std::abs(picture.w * 3 - picture.h * 4), 4);
  // The left margin against the gap before the panel. An odd number of spare columns cannot be
  // halved, so 5 spare split as 2 and 3 still passes.
  EXPECT_LE(std::abs(picture.x - (panel.x - picture.x - picture.w)), 1);
  EXPECT_LE(std::abs(picture.y - (XServer::kHeight - picture.y - picture.h)), 1);
  const auto captured = capturePicture(p, "full");
  ASSERT_TRUE(captured);
  EXPECT_EQ(captured->differing, 0);

  // Ctrl+F2 gives the picture the whole screen, still at 4:3, centred.
  p.keys("ctrl+F2");
  const auto bare = p.waitFor([](const Probe& q) { return !q.has("panel"); });
  ASSERT_TRUE(bare);
  const Rect alone = bare->at("picture");
  EXPECT_EQ(alone.h, XServer::kHeight);
  EXPECT_LE(std::abs(alone.x - (XServer::kWidth - alone.x - alone.w)), 1);
  // The panel has to be back before the small window is measured, as its strip is looked up there;
  // F11 then leaves the fullscreen that Alt+Return entered.
  p.keys("ctrl+F2 F11");
  ASSERT_TRUE(p.waitFor([](const Probe& q) { return !q.fullscreen && q.at("window").w < XServer::kWidth; }));

  // The smallest window: every widget of the panel's first sections within its strip.
  x.run("xdotool search --name '^homepanel$' windowsize --sync 640 400");
  // The resize is known to the X server before the program has laid itself out again, so the test
  // waits for the program's own report of the new size.
  const auto small = p.waitFor([](const Probe& q) { return q.at("window").w == 640 && q.at("window").h == 400; });
  ASSERT_TRUE(small);
  const Rect strip = small->at("panel");
  for (const std::string name :
       {"help", "screenshot", "axis0.slider", "axis0.value", "button.A1", "printer.paperOut"}) {
    const Rect r = small->at(name);
    EXPECT_GE(r.x, strip.x) << name;
    EXPECT_LE(r.x + r.w, strip.x + strip.w) << name;
  }
  EXPECT_LE(std::abs(small->at("picture").w * 3 - small->at("picture").h * 4), 4);
}

TEST_F(Window, PrintScreenSavesTheHeadlessSnapshotOfTheSameMomentAndThePictureAsShown) {
  // The axis values are the same in both runs, which is what lets the two pictures be compared
  // pixel for pixel. The live script leaves out the snapshot and the end, so its window stays open
  // for the key.
  const std::string script = "at 0 axis 0 72\nat 0 axis 1 41\nat 0.5 snapshot @snap.png\nat 0.6 end\n";
  HeadlessRun headless(TEMPVIEW_BIN, "window-shot-headless");
  ASSERT_EQ(headless.run(script), 0);
  const Picture expected = readSnapshot(headless.path("snap.png"));

  // The process number in the name keeps test processes running side by side from sharing a
  // script.
  const std::filesystem::path scriptFile =
      std::filesystem::temp_directory_path() / ("homeport-window-shot-" + std::to_string(::getpid()) + ".txt");
  // The unnamed stream closes at the end of this statement, so the script is wholly written before
  // the program is started on it.
  std::ofstream(scriptFile) << "at 0 axis 0 72\nat 0 axis 1 41\n";
  LiveProgram p(x, TEMPVIEW_BIN, "shot", {"--script", scriptFile.string()});
  ASSERT_TRUE(p.shown());
  std::filesystem::remove(scriptFile);  // read at the start
  const auto frame = printScreen(p);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 320);
  EXPECT_EQ(frame->height, 200);
  EXPECT_TRUE(frame->pixels == expected.pixels);
  // One press leaves two files: the frame at the program's own resolution, checked above, and the
  // scaled picture, told apart by its "-window.png" ending.
  const auto files = shots(p);
  const auto window = std::find_if(files.begin(), files.end(),
                                   [](const auto& f) { return f.filename().string().ends_with("-window.png"); });
  ASSERT_NE(window, files.end());
  EXPECT_TRUE(window->filename().string().starts_with("tempview-"));
  const auto whole = readWhole(*window);
  ASSERT_TRUE(whole);
  const Picture& shown = *whole;
  const Rect picture = p.probe().at("picture");
  EXPECT_EQ(shown.width, picture.w);
  EXPECT_EQ(shown.height, picture.h);
  // This image starts at the picture's corner, not the screen's, so the window is given a negative
  // origin to cancel the picture's offset: with the picture at 12, 8 the sums are -12 + 12 and -8
  // + 8, both 0.
  EXPECT_EQ(testing::differingPixels(shown, Rect{-picture.x, -picture.y, 0, 0}, picture, expected), 0);
}

TEST_F(Window, FreezewatchStartsQuietAtItsRestingValues) {
  HeadlessRun headless(FREEZEWATCH_BIN, "window-quiet-headless");
  // The script gives 70 and 60 outright, while the live run below is given no script and must
  // arrive at the same screen from its own resting values.
  ASSERT_EQ(headless.run("at 0 axis 0 70\nat 0 axis 1 60\nat 1 snapshot @calm.png\nat 1.1 end\n"), 0);
  const Picture calm = readSnapshot(headless.path("calm.png"));

  LiveProgram p(x, FREEZEWATCH_BIN, "quiet");
  ASSERT_TRUE(p.shown());
  const auto start = std::chrono::steady_clock::now();
  // Here the wait is meant to run out: a single line on the paper within three seconds fails the
  // test.
  EXPECT_FALSE(eventually([&] { return !p.probe().paper.empty(); }, std::chrono::milliseconds(3000)));
  // Guards the check above, which would mean nothing if the wait had given up early.
  ASSERT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  const auto frame = printScreen(p);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->pixels == calm.pixels) << "not the calm screen of 70 and 60";
  EXPECT_FALSE(std::filesystem::exists(p.dir / "state" / "homeport" / "printer.txt"));
  EXPECT_TRUE(p.running());
}

// In-process: the window host with an SDL virtual joystick plugged in and out.
TEST_F(Window, AGamepadDrivesTheSensorsAndLeavesThemHoldingTheirLastValues) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();  // X11 and SDL keep their allocations until exit
#endif
  ::setenv("DISPLAY", x.display().c_str(), 1);
  Wiring wiring;
  wiring.axes[0] = "inside temp F";
  std::string reason;
  {
    // The machine holds a reference to the host, so the host is declared first and is destroyed
    // last. The enclosing block ends both before leak checking is turned on again.
    auto host = SdlHost::open({"tempview", wiring, "nowhere", {}}, nullptr, reason);
    ASSERT_TRUE(host) << reason;
    SystemClock clock;
    Machine machine(clock, *host);
    // No event loop runs by itself in this test: the host handles SDL's events only when
    // deliverDue is called, so every wait on the pad must go through here.
    const auto pump = [&](const std::function<bool()>& done) {
      return eventually([&] {
        host->deliverDue(machine);
        return done();
      });
    };
    // Six axes, fifteen buttons and no hats; the result is a device index, negative on failure.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    ASSERT_TRUE(pump([&] { return !host->padNames().empty(); })) << "the panel names no game controller";
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr) << SDL_GetError();

    // The two ends of the range are set on different axes, so a swap of the axes or a reversed
    // direction would show: full right is 255 and full up is 0.
    SDL_JoystickSetVirtualAxis(stick, 0, SDL_JOYSTICK_AXIS_MAX);
    SDL_JoystickSetVirtualAxis(stick, 1, SDL_JOYSTICK_AXIS_MIN);
    SDL_JoystickSetVirtualButton(stick, 0, SDL_PRESSED);
    EXPECT_TRUE(pump([&] {
      return machine.gamePort().sensor(0) == 255 && machine.gamePort().sensor(1) == 0 &&
             machine.gamePort().buttonDown(Button::a1);
    }));
    // SDL's centre, 0, lands on 127 of 0 to 255. Axis 1 is left at its minimum, and its 0 is
    // looked for again after the pad is gone.
    SDL_JoystickSetVirtualAxis(stick, 0, 0);
    SDL_JoystickSetVirtualButton(stick, 0, SDL_RELEASED);
    SDL_JoystickSetVirtualButton(stick, 1, SDL_PRESSED);
    EXPECT_TRUE(pump([&] {
      return machine.gamePort().sensor(0) == 127 && !machine.gamePort().buttonDown(Button::a1) &&
             machine.gamePort().buttonDown(Button::a2);
    }));
    // Read while the pad is still attached, so that the port has a measurement to keep; the reads
    // after the detach expect this 127 again.
    EXPECT_EQ(machine.gamePort().readStick(0), 127);

    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    EXPECT_TRUE(pump([&] { return host->padNames().empty(); }));
    EXPECT_EQ(machine.gamePort().sensor(0), std::nullopt);
    EXPECT_EQ(machine.gamePort().sensor(1), std::nullopt);
    // Button 1 was never released on the pad, so unplugging it must itself let A2 go.
    EXPECT_FALSE(machine.gamePort().buttonDown(Button::a2));
    // As with nothing connected, the port keeps what it last measured.
    EXPECT_EQ(machine.gamePort().readStick(0), 127);
    EXPECT_EQ(machine.gamePort().readStick(1), 0);
  }
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
}

}  // namespace
}  // namespace homeport
