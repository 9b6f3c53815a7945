// The course an error takes: to the program's handler, or to a report and the end.
#include <gtest/gtest.h>

#include <regex>

#include "clock.h"
#include "machine_fixture.h"
#include "program.h"

namespace homeport {
namespace {

using Fixture = testing::MachineFixture;

// A program made of steps that each test fills in.
class StepProgram : public Program {
 public:
  using Program::Program;
  std::function<void(StepProgram&)> body;
  bool numbered = false;
  void run() override { body(*this); }
  bool statementsCarryNumbers() const override { return numbered; }

  using Program::errorCode;
  using Program::locateCursor;
  using Program::onErrorGoto;
  using Program::printText;
  using Program::resumeAt;
  using Program::setScreenMode;
};

TEST(ErrorCourse, WithoutAHandlerTheErrorIsReportedAndEndsTheRun) {
  Fixture f;
  StepProgram p(f.machine);
  p.body = [](StepProgram& s) {
    s.setScreenMode(1, 0);
    s.printText("HELLO");
    s.locateCursor(26, 1);  // "Illegal function call"
    s.printText("NEVER");
  };
  EXPECT_EQ(runOnMachine(p, f.machine), 1);
  // The report stays on the graphics screen: a new line, the message and the place.
  EXPECT_EQ(f.machine.screen().mode(), ScreenMode::medium);
  EXPECT_EQ(f.row(1).substr(0, 5), "HELLO");
  // 42 characters: the location runs on into the next row.
  const std::string report = f.row(2) + f.row(3).substr(0, 2);
  EXPECT_TRUE(std::regex_match(report, std::regex("Illegal function call at address [0-9A-F]{4}:[0-9A-F]{4}")))
      << report;
  EXPECT_EQ(f.row(3).substr(2), std::string(38, ' '));
}

TEST(ErrorCourse, NumberedStatementsAreReportedByLine) {
  Fixture f;
  StepProgram p(f.machine);
  p.numbered = true;
  int failingLine = 0;
  p.body = [&failingLine](StepProgram& s) {
    s.setScreenMode(1, 0);
    failingLine = __LINE__ + 1;
    s.setScreenMode(7);
  };
  EXPECT_EQ(runOnMachine(p, f.machine), 1);
  const std::string expected = "Illegal function call in line " + std::to_string(failingLine);
  EXPECT_EQ(f.row(2).substr(0, expected.size()), expected);
}

TEST(ErrorCourse, AHandlerTakesTheErrorAndResumesAtTheTopLevel) {
  Fixture f;
  StepProgram p(f.machine);
  std::vector<std::string> trail;
  std::function<void()> reentry;
  p.body = [&](StepProgram& s) {
    s.setScreenMode(1, 0);
    s.onErrorGoto([&] {
      trail.push_back("handler " + std::to_string(s.errorCode()));
      s.resumeAt(reentry);
    });
    for (int pass = 0; pass < 3; ++pass) {
      trail.push_back("pass");
      s.locateCursor(99, 1);  // abandons the loop
      trail.push_back("after the fault");
    }
  };
  reentry = [&] {
    trail.push_back("reentry " + std::to_string(p.errorCode()));
    p.setScreenMode(2);
    throw ProgramExit{0};  // as endProgram does
  };
  EXPECT_EQ(runOnMachine(p, f.machine), 0);
  EXPECT_EQ(trail, (std::vector<std::string>{"pass", "handler 5", "reentry 5"}));
}

TEST(ErrorCourse, AnErrorInsideTheHandlerEndsTheRun) {
  Fixture f;
  StepProgram p(f.machine);
  p.body = [](StepProgram& s) {
    s.setScreenMode(1, 0);
    s.onErrorGoto([&s] { s.setScreenMode(9); });  // fails again while handling
    s.locateCursor(0, 0);
  };
  EXPECT_EQ(runOnMachine(p, f.machine), 1);
  EXPECT_EQ(f.row(2).substr(0, 21), "Illegal function call");
}

TEST(ErrorCourse, ResumeWithoutErrorAndNoResume) {
  {
    Fixture f;
    StepProgram p(f.machine);
    p.body = [](StepProgram& s) {
      s.setScreenMode(1, 0);
      s.resumeAt([] {});
    };
    EXPECT_EQ(runOnMachine(p, f.machine), 1);
    EXPECT_EQ(f.row(2).substr(0, 20), "RESUME without error");
  }
  {
    // The handler runs off the end of the program without resuming.
    Fixture f;
    StepProgram p(f.machine);
    p.body = [](StepProgram& s) {
      s.setScreenMode(1, 0);
      s.onErrorGoto([] {});
      s.locateCursor(0, 0);
    };
    EXPECT_EQ(runOnMachine(p, f.machine), 1);
    EXPECT_EQ(f.row(2).substr(0, 9), "No RESUME");
  }
}

// Two checkouts of one commit, and every build type, name a statement alike: the file
// counts from the top of the source tree. The figures are the report's, kept fixed.
TEST(ErrorCourse, TheAddressIsTheSameInEveryCheckout) {
  const Statement here{"/home/ann/homeport/homepanel/homepanel.cpp", 0x12D};
  const Statement there{"/srv/build/homeport-0.1/homepanel/homepanel.cpp", 0x12D};
  EXPECT_EQ(addressOf(here, "/home/ann/homeport/"), addressOf(there, "/srv/build/homeport-0.1/"));
  EXPECT_EQ(addressOf(here, "/home/ann/homeport/"), addressOf({"homepanel/homepanel.cpp", 0x12D}, ""));
  EXPECT_NE(addressOf(here, "/home/ann/homeport/"), addressOf({"catdoor/catdoor.cpp", 0x12D}, ""));
  EXPECT_TRUE(std::regex_match(addressOf(here, "/home/ann/homeport/"), std::regex("[0-9A-F]{4}:012D")));
  // A program of this build is named from this tree's top.
  EXPECT_EQ(addressOf({(std::string(kSourceRoot) + "homepanel/homepanel.cpp").c_str(), 7}),
            addressOf({"homepanel/homepanel.cpp", 7}, ""));
}

}  // namespace
}  // namespace homeport
