// The tool panel worked with the mouse, in a window under an X server of the test's
// own: values typed, the printer held off line, a tap and a hold on a button, the
// whole panel on a laptop's screen and its screenshot button, the paper saved as a PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "headless_run.h"
#include "live_window.h"
#include "pdf_reader.h"
#include "window_fixture.h"

namespace homeport {
namespace {

using namespace std::chrono_literals;

using testing::eventually;
using testing::HeadlessRun;
using testing::LaptopWindow;
using testing::LiveProgram;
using testing::Probe;
using testing::Rect;
using testing::Window;

// Does `act` until the probe shows what `done` asks for: an input a loaded desktop
// dropped is given again, a few times. Only for acts that may be repeated.
bool until(const LiveProgram& p, const std::function<void()>& act, const std::function<bool(const Probe&)>& done) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    act();
    if (p.waitFor(done, 10s)) return true;
  }
  return false;
}

std::size_t countOf(const std::vector<std::string>& paper, const std::string& start) {
  return static_cast<std::size_t>(
      std::count_if(paper.begin(), paper.end(), [&](const std::string& l) { return l.starts_with(start); }));
}

TEST_F(Window, TheMouseTypesAValueAndHoldsThePrinterOffLineUntilItIsBack) {
  // The screen freezewatch shows when the inside reads 72 and the outside 20 with the
  // alarm given.
  HeadlessRun headless(FREEZEWATCH_BIN, "window-mouse-headless");
  ASSERT_EQ(headless.run("at 0 axis 0 72\nat 0 axis 1 20\nat 3 snapshot @alarm.png\nat 3.1 end\n"), 0);
  const Picture alarm = readSnapshot(headless.path("alarm.png"));

  LiveProgram p(x, FREEZEWATCH_BIN, "mouse");
  ASSERT_TRUE(p.shown());
  ASSERT_TRUE(until(
      p, [&] { p.click("printer.offline"); }, [](const Probe& q) { return q.printer == "offline"; }));
  // The wheel: 70 up one step at a time, each step seen before the next.
  for (const int want : {71, 72}) {
    ASSERT_TRUE(until(
        p, [&] { p.click("axis0.slider", 4); }, [&](const Probe& q) { return q.axis(0) >= want; }))
        << "axis 0 at " << p.probe().axis(0).value_or(-1);
  }
  EXPECT_EQ(p.probe().axis(0), 72);
  // The box takes the keys once it shows it is being typed into.
  ASSERT_TRUE(until(
      p,
      [&] {
        if (!p.probe().typing) p.click("axis1.value");
        if (!p.waitFor([](const Probe& q) { return q.typing; }, 5s)) return;
        p.keys("ctrl+a");
        p.type("20");
        p.keys("Return");
      },
      [](const Probe& q) { return q.axis(1) == 20; }))
      << "axis 1 at " << p.probe().axis(1).value_or(-1);
  const auto waiting = p.waitFor([](const Probe& q) { return q.title == "freezewatch - waiting for the printer"; });
  ASSERT_TRUE(waiting) << "title: " << p.probe().title;
  EXPECT_TRUE(waiting->paper.empty());
  const auto frame = printScreen(p);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->pixels == alarm.pixels) << "the alarm is not on the screen";

  ASSERT_TRUE(until(
      p, [&] { p.click("printer.ready"); }, [](const Probe& q) { return q.printer == "ready"; }));
  const auto printed = p.waitFor([](const Probe& q) { return q.paper.size() >= 2 && q.title == "freezewatch"; });
  ASSERT_TRUE(printed) << "paper: " << p.probe().paper.size() << " lines";
  EXPECT_EQ(printed->paper[0], "OUTSIDE TEMPERATURE IS BELOW FREEZING");
  EXPECT_TRUE(printed->paper[1].starts_with("TEMPERATURE IS  20  AT ")) << printed->paper[1];
}

// A click on the flap is a person's momentary press: one outing, where the switch
// held as long as the click reads as many, or none. (The click is xdotool's, down and
// up at once: a press held a tenth of a second may be held three on a loaded machine.) The console's tap is the same
// press; a press held longer is down until let go, as before.
TEST_F(Window, AClickOnTheFlapIsOneOutingAndAHoldIsMany) {
  LiveProgram p(x, CATDOOR_BIN, "tap");
  ASSERT_TRUE(p.shown());
  p.click("button.A1");
  ASSERT_TRUE(p.waitFor([](const Probe& q) { return countOf(q.paper, "THE CAT IS OUT AT ") == 1; }))
      << "paper: " << p.probe().paper.size() << " lines";
  // Nothing more comes of the one click.
  EXPECT_FALSE(eventually([&] { return p.probe().paper.size() > 1; }, 2s)) << p.probe().paper.back();
  EXPECT_TRUE(p.probe().down.empty());

  p.keys("ctrl+bracketright");
  ASSERT_TRUE(p.waitFor([](const Probe& q) { return !q.console.empty(); })) << "the console did not open";
  p.type("button A1 tap");
  p.keys("Return Escape");
  ASSERT_TRUE(p.waitFor([](const Probe& q) { return countOf(q.paper, "THE CAT IS IN AT ") == 1; }))
      << "paper: " << p.probe().paper.size() << " lines";
  EXPECT_FALSE(eventually([&] { return p.probe().paper.size() > 2; }, 2s)) << p.probe().paper.back();

  // Held until the machine has it down, then let go: outings and returns, pass after pass.
  const Probe now = p.probe();
  const Rect w = now.at("window");
  const Rect b = now.at("button.A1");
  x.run("xdotool mousemove " + std::to_string(w.x + b.centreX()) + " " + std::to_string(w.y + b.centreY()) +
        " mousedown 1");
  const bool held = p.waitFor([](const Probe& q) { return !q.down.empty(); }).has_value();
  x.run("xdotool mouseup 1");
  ASSERT_TRUE(held) << "a held button never went down";
  EXPECT_TRUE(p.waitFor([](const Probe& q) { return countOf(q.paper, "THE CAT IS OUT AT ") >= 3; }))
      << "paper: " << p.probe().paper.size() << " lines";
  EXPECT_TRUE(p.waitFor([](const Probe& q) { return q.down.empty(); }));
}

// At the default size on a laptop's screen the window and every section of its panel
// are on the screen whole, down to the plots' time axis, with nothing to scroll; each
// program shows only the sections its wiring uses. The screenshot button and Ctrl+F12
// save the frame as Print Screen does.
TEST_F(LaptopWindow, TheWholePanelFitsALaptopScreenWithOnlyTheSectionsTheProgramUses) {
  struct Case {
    const char* name;
    const char* binary;
    std::vector<std::string> sections;
  };
  const std::vector<std::string> all{"sensors", "buttons", "printer", "history"};
  for (const Case& c :
       {Case{"homepanel", HOMEPANEL_BIN, all}, Case{"catdoor", CATDOOR_BIN, {"buttons", "printer", "history"}},
        Case{"tempview", TEMPVIEW_BIN, {"sensors", "history"}}, Case{"clockview", CLOCKVIEW_BIN, {}}}) {
    SCOPED_TRACE(c.name);
    LiveProgram p(x, c.binary, std::string("laptop-") + c.name);
    const auto probe = p.shown();
    ASSERT_TRUE(probe);
    const Rect window = probe->at("window");
    EXPECT_GE(window.x, 0);
    EXPECT_GE(window.y, 0);
    EXPECT_LE(window.x + window.w, x.width());
    EXPECT_LE(window.y + window.h, x.height());
    std::vector<std::string> inside{"help", "screenshot"};
    for (const std::string& s : all) {
      const bool wanted = std::find(c.sections.begin(), c.sections.end(), s) != c.sections.end();
      EXPECT_EQ(probe->has("section:" + s), wanted) << s;
      if (wanted) inside.push_back("section:" + s);
    }
    if (!c.sections.empty()) inside.push_back("history.time");  // the panel's last row
    if (probe->has("paperView")) inside.push_back("paperView");
    const auto whole = [&](const Probe& q) {
      for (const std::string& name : inside) {
        const Rect r = q.at(name);
        const Rect w = q.at("window");
        EXPECT_TRUE(q.has(name)) << name;
        EXPECT_GE(r.y, 0) << name;
        EXPECT_LE(r.y + r.h, w.h) << name << " ends at " << r.y + r.h << " in a window " << w.h << " high";
        EXPECT_LE(r.x + r.w, w.w) << name;
      }
    };
    whole(*probe);
    // The default where a desktop's bar leaves less than 768 rows.
    if (std::string(c.name) == "homepanel") {
      x.run("xdotool search --name '^homepanel$' windowsize --sync 1140 600");
      const auto smaller =
          p.waitFor([](const Probe& q) { return q.at("window").w == 1140 && q.at("window").h == 600; });
      ASSERT_TRUE(smaller);
      whole(*smaller);
    }
  }

  LiveProgram p(x, HOMEPANEL_BIN, "laptop-shots");
  ASSERT_TRUE(p.shown());
  for (const auto& [how, take] : std::vector<std::pair<std::string, std::function<void()>>>{
           {"the button", [&] { p.click("screenshot"); }}, {"Ctrl+F12", [&] { p.keys("ctrl+F12"); }}}) {
    SCOPED_TRACE(how);
    const std::size_t before = shots(p).size();
    const auto frame = printScreen(p, take);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->width == 320 || frame->width == 640) << frame->width;
    EXPECT_EQ(frame->height, 200);
    EXPECT_EQ(shots(p).size(), before + 2);
  }
}

// "Save as PDF" under the paper: the run's lines so far as pages, beside the
// screenshots, and the panel says where.
TEST_F(Window, SaveAsPdfPutsThePaperSoFarAsPagesBesideTheScreenshots) {
  LiveProgram p(x, CATDOOR_BIN, "save-pdf");
  ASSERT_TRUE(p.shown());
  p.click("button.A1");
  ASSERT_TRUE(p.waitFor([](const Probe& q) { return countOf(q.paper, "THE CAT IS OUT AT ") == 1; }));
  const std::string line = testing::trimmedRight(p.probe().paper.back());
  p.click("savePdf");
  std::filesystem::path saved;
  ASSERT_TRUE(eventually([&] {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(p.dir / "pictures" / "homeport", ec)) {
      if (e.path().extension() == ".pdf") saved = e.path();
    }
    return !saved.empty();
  })) << "no PDF saved";
  EXPECT_TRUE(saved.filename().string().starts_with("catdoor-paper-")) << saved;
  EXPECT_EQ(testing::pdfPageLines(saved.string()), (std::vector<std::vector<std::string>>{{line}}));
}

}  // namespace
}  // namespace homeport
