// The printer-failure handler: what is left on paper and on the screen when the
// printer cannot take the alarm lines, and that the watch goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "clock.h"
#include "events/grammar.h"
#include "events/script_player.h"
#include "freezewatch.h"
#include "headless/headless_host.h"
#include "machine.h"
#include "printer_port.h"

namespace homeport {
namespace {

// The whole program through its error course, the outside played from a script.
struct WatchRun {
  explicit WatchRun(std::string_view script) : parsed(parseScript(script)), player(parsed) {}
  int run(PrinterPort* port) {
    machine.printer().setPort(port);
    return runOnMachine(watch, machine);
  }
  std::string row(int r) const { return machine.screen().textGrid().at(static_cast<std::size_t>(r - 1)); }

  Script parsed;
  VirtualClock clock{WallTime{2026, 1, 15, 6, 30, 0, 0}};
  ScriptPlayer player;
  HeadlessHost host{player};
  Machine machine{clock, host};
  FreezeWatch watch{machine};
};

// A printer that takes so many bytes and then reports an input/output error.
class FailingPort final : public PrinterPort {
 public:
  explicit FailingPort(std::size_t takes) : takes_(takes) {}
  PortStatus send(std::uint8_t byte) override {
    if (paper.size() == takes_) return PortStatus{.ioError = true};
    paper.push_back(static_cast<char>(byte));
    return {};
  }
  std::string paper;

 private:
  std::size_t takes_;
};

TEST(PrinterFailure, WhatStaysOnPaperAndTheWatchGoesOn) {
  const std::string firstLine = "OUTSIDE TEMPERATURE IS BELOW FREEZING\r\n";
  struct Case {
    std::size_t takes;
    std::string paper;
  };
  const Case cases[] = {
      {0, ""},
      {firstLine.size(), firstLine},                             // fails on the second line
      {firstLine.size() + 17, firstLine + "TEMPERATURE IS  2"},  // inside the number item
  };
  for (const Case& c : cases) {
    WatchRun r("at 0 axis 1 20\n"
               "at 0.5 axis 1 30\n"
               "at 1 end\n");
    FailingPort port(c.takes);
    ASSERT_EQ(r.run(&port), 0);
    EXPECT_EQ(port.paper, c.paper) << c.takes;
    EXPECT_EQ(r.machine.trap().code(), 25);
    EXPECT_TRUE(r.watch.alarmIsGiven()) << c.takes;
    EXPECT_EQ(r.watch.outside(), 30) << "the passes go on after the handler";
    // With a printer port, the message follows the alarm line; its line end on row 24
    // scrolls the screen by one row.
    EXPECT_EQ(r.row(21).substr(7, 27), "OUTSIDE TEMP BELOW FREEZING") << c.takes;
    EXPECT_EQ(r.row(22), std::string(FreezeWatch::printerMessage.substr(0, 40)));
    EXPECT_EQ(r.row(23), std::string(FreezeWatch::printerMessage.substr(40)) + " ");
  }
}

TEST(PrinterFailure, WithNoPrinterPortTheMessageGoesUnderTheTopRow) {
  ASSERT_EQ(FreezeWatch::printerMessage.size(), 79U);
  WatchRun r("at 0 axis 1 20\nat 1 end\n");
  ASSERT_EQ(r.run(nullptr), 0);
  EXPECT_EQ(r.machine.trap().code(), 68);
  EXPECT_TRUE(r.watch.alarmIsGiven());
  EXPECT_EQ(r.row(1), std::string(40, ' '));
  EXPECT_EQ(r.row(2), "      Your printer is off line!!!!!     ");
  EXPECT_EQ(r.row(3), "    Fix to  see the demo in best action ");
  EXPECT_EQ(r.row(22).substr(7, 27), "OUTSIDE TEMP BELOW FREEZING");
  EXPECT_EQ(r.row(5).substr(7, 6), "INSIDE");  // no scroll: the layout stands
}

// The program's statements carry numbers: an error that no handler takes names the
// source line of the failing call. Only a printer line can fail, and the program
// installs its handler before the first; here it is printed without one.
TEST(PrinterFailure, AnUnhandledErrorIsReportedByTheLineOfItsStatement) {
  struct Unguarded final : FreezeWatch {
    using FreezeWatch::FreezeWatch;
    void run() override {
      startUp();
      printAlarm();
    }
  };
  VirtualClock clock{WallTime{2026, 1, 15, 6, 30, 0, 0}};
  NullHost host;
  Machine machine{clock, host};
  Unguarded watch{machine};
  ASSERT_EQ(runOnMachine(watch, machine), 1);

  std::ifstream source(std::filesystem::path(__FILE__).parent_path().parent_path() / "freezewatch.cpp");
  ASSERT_TRUE(source) << "the program's source beside its tests";
  int line = 0;
  int failing = 0;
  for (std::string text; failing == 0 && std::getline(source, text);) {
    ++line;
    if (text.find("printerText(\"OUTSIDE TEMPERATURE IS BELOW FREEZING\")") != std::string::npos) failing = line;
  }
  ASSERT_NE(failing, 0);
  const std::string expected = "Device Unavailable in line " + std::to_string(failing);
  const auto rows = machine.screen().textGrid();
  std::string report;
  for (const auto& row : rows) {
    if (row.find("Device Unavailable") != std::string::npos) report = row;
  }
  EXPECT_EQ(report.substr(0, expected.size()), expected) << report;
}

}  // namespace
}  // namespace homeport
