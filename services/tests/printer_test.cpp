/*
 * Drives Printer against ports and clocks that the tests script themselves. Text, numbers and line
 * ends go in at the top, and the tests compare the bytes offered to the port, the column and the
 * error code that comes out. The wait function passed to Printer moves a plain number forward, so
 * time-outs pass without real waiting, and an event can change the printer's state in the middle
 * of a wait. The last test joins the same parts through Machine and its virtual clock.
 */
#include "printer.h"

#include <gtest/gtest.h>

#include "error_of.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "errors.h"
#include "machine.h"

namespace homeport {
namespace {

using testing::errorOf;

// A printer whose answer to each byte the test decides; it keeps every byte offered.
struct FakePort final : PrinterPort {
  // The byte is recorded before the answer is chosen, so refused bytes and repeated offers appear
  // in offered too. The index is the byte's place in offered and starts again at 0 when a test
  // clears it.
  PortStatus send(std::uint8_t byte) override {
    offered.push_back(static_cast<char>(byte));
    return answer ? answer(offered.size() - 1) : PortStatus{};
  }
  void initialise() override { ++initialised; }

  std::function<PortStatus(std::size_t index)> answer;
  std::string offered;
  int initialised = 0;
};

// The machine's clock as the printer sees it: waits jump, and a test may act at a time.
struct FakeClock {
  void wait(Time d) {
    now += d;
    if (event && now >= event->first) {
      // The action is moved out and the event cleared before the call, so it runs once and could
      // set a new event itself.
      auto action = std::move(event->second);
      event.reset();
      action();
    }
  }
  Time now = 0;
  std::optional<std::pair<Time, std::function<void()>>> event;
};

struct PrinterTest : ::testing::Test {
  FakePort port;
  FakeClock clock;
  // Declared last, so the port and clock it refers to are built before it and outlive it.
  Printer printer{&port, [this](Time d) { clock.wait(d); }};
};

struct EndLine {};
using Item = std::variant<std::string, Reading, EndLine>;

void print(Printer& p, const std::vector<Item>& items) {
  for (const Item& item : items) {
    if (const auto* t = std::get_if<std::string>(&item)) p.text(*t);
    if (const auto* r = std::get_if<Reading>(&item)) p.number(*r);
    if (std::holds_alternative<EndLine>(item)) p.endLine();
  }
}

std::string x(int n) { return std::string(static_cast<std::size_t>(n), 'X'); }

TEST(Printer, ItemsFollowTheLineRulesAtEightyColumns) {
  const std::string crlf = "\r\n";
  struct Case {
    const char* rule;
    std::vector<Item> items;
    std::string bytes;
  };
  // Columns left are 80 minus the column. After 77 X, 3 are left: 72 takes 4 cells with its sign
  // position and blank, so CR LF comes first, while 5 takes 3, fits, and fills the line, which
  // ends it at once.
  const Case cases[] = {
      {"a line is ended by CR LF", {std::string("OUT 7:05"), EndLine{}}, "OUT 7:05" + crlf},
      {"a number has its sign position and a blank", {Reading(72), Reading(-3), Reading(59.44)}, " 72 -3  59.44 "},
      {"the 80th printable character ends the line at once", {x(78), std::string("ab")}, x(78) + "ab" + crlf},
      {"an 80-character line then endLine leaves an empty line", {x(80), EndLine{}}, x(80) + crlf + crlf},
      {"a text longer than the columns left starts a new line", {x(78), std::string("abc")}, x(78) + crlf + "abc"},
      {"a text longer than a line runs on from column 0", {x(100)}, x(80) + crlf + x(20)},
      {"a number needs its blank too: 4 cells in 3 columns", {x(77), Reading(72)}, x(77) + crlf + " 72 "},
      {"a number of 3 cells fits in 3 columns", {x(77), Reading(5)}, x(77) + " 5 " + crlf},
      {"a number of 4 cells fits in 4 columns", {x(76), Reading(72)}, x(76) + " 72 " + crlf},
      {"an empty text never starts a new line", {x(79), std::string()}, x(79)},
      {"a control character takes no column", {x(79), std::string("\a"), std::string("Y")}, x(79) + "\aY" + crlf},
      {"a carriage return in a text sets the column to 0", {std::string("abc\r"), x(80)}, "abc\r" + x(80) + crlf},
      {"codes of 128 and more are printable", {std::string(80, '\xdb')}, std::string(80, '\xdb') + crlf},
      {"endLine at column 0 still ends a line", {EndLine{}, EndLine{}}, crlf + crlf},
  };
  for (const Case& c : cases) {
    FakePort fresh;
    Printer p(&fresh, [](Time) {});
    print(p, c.items);
    EXPECT_EQ(fresh.offered, c.bytes) << c.rule;
  }
}

TEST(Printer, TheStatusAfterEachCharacterDecidesTheError) {
  struct Case {
    PortStatus status;
    int code;
  };
  // The error line decides first: with it, paper end gives out of paper, otherwise a device fault.
  // Only without it does a time-out count.
  const Case cases[] = {
      {{}, 0},
      {{.paperEnd = true}, 0},  // paper end counts only with the error line
      {{.ioError = true}, err::kDeviceFault},
      {{.ioError = true, .paperEnd = true}, err::kOutOfPaper},
      {{.timeOut = true}, err::kDeviceTimeout},
      {{.timeOut = true, .ioError = true}, err::kDeviceFault},
      {{.timeOut = true, .paperEnd = true}, err::kDeviceTimeout},
      {{.timeOut = true, .ioError = true, .paperEnd = true}, err::kOutOfPaper},
  };
  for (const Case& c : cases) {
    FakePort fresh;
    // Index 2 is the c of abcde, so two characters are already printed when the status arrives.
    fresh.answer = [&c](std::size_t i) { return i == 2 ? c.status : PortStatus{}; };
    Printer p(&fresh, [](Time) {});
    EXPECT_EQ(errorOf([&] { p.text("abcde"); }), c.code) << c.code;
    if (c.code != 0) {
      // The call stopped at the refused character, which takes no column.
      EXPECT_EQ(fresh.offered, "abc");
      EXPECT_EQ(p.column(), 2);
    } else {
      EXPECT_EQ(fresh.offered, "abcde");
    }
  }
}

TEST(Printer, AStateSetFromOutsideOverridesThePortUntilReady) {
  struct Case {
    PrinterState state;
    int code;
  };
  for (const Case& c : {Case{PrinterState::fault, err::kDeviceFault}, Case{PrinterState::paperOut, err::kOutOfPaper},
                        Case{PrinterState::offline, err::kDeviceTimeout}}) {
    FakePort fresh;
    FakeClock waits;
    Printer p(&fresh, [&waits](Time d) { waits.wait(d); });
    p.text("ab");
    p.setState(c.state);
    EXPECT_EQ(errorOf([&] { p.number(Reading(1)); }), c.code);
    EXPECT_EQ(errorOf([&] { p.endLine(); }), c.code);
    EXPECT_EQ(fresh.offered, "ab");  // the printer took nothing while not ready
    // Only an offline printer makes the character wait, each time for the whole time-out.
    EXPECT_EQ(waits.now, c.state == PrinterState::offline ? 2 * Printer::kTimeOut : 0);

    p.setState(PrinterState::ready);
    p.endLine();
    EXPECT_EQ(fresh.offered, "ab\r\n");
  }
}

TEST_F(PrinterTest, AWaitingCharacterIsPrintedOnceThePrinterTakesIt) {
  // Back on line five seconds into the wait: no error, printed at the next poll.
  printer.setState(PrinterState::offline);
  // The state changes during a wait, so the printer notices at its next poll. The end time
  // therefore lies from 5 seconds up to, but not including, one poll later.
  clock.event = {5 * kUnitsPerSecond, [this] { printer.setState(PrinterState::ready); }};
  printer.text("A");
  EXPECT_EQ(port.offered, "A");
  EXPECT_GE(clock.now, 5 * kUnitsPerSecond);
  EXPECT_LT(clock.now, 5 * kUnitsPerSecond + Printer::kBusyPoll);

  // A port that is busy for a while is asked again until it takes the byte...
  port.answer = [](std::size_t i) { return PortStatus{.busy = i < 4}; };
  port.offered.clear();
  clock.now = 0;
  printer.text("B");
  // Offers 0 to 3 are answered busy and offer 4 is taken, which makes five offers with four waits
  // between them.
  EXPECT_EQ(port.offered, "BBBBB");
  EXPECT_EQ(clock.now, 4 * Printer::kBusyPoll);

  // ...and one that stays busy times out after exactly the printer's time-out.
  port.answer = [](std::size_t) { return PortStatus{.busy = true}; };
  clock.now = 0;
  EXPECT_EQ(errorOf([this] { printer.text("C"); }), err::kDeviceTimeout);
  EXPECT_EQ(clock.now, Printer::kTimeOut);
}

TEST_F(PrinterTest, AFailedAutomaticLineEndIsMadeGoodByTheNextItem) {
  port.answer = [](std::size_t i) { return PortStatus{.ioError = i == 80}; };  // the CR after 80 X
  EXPECT_EQ(errorOf([this] { printer.text(x(80)); }), err::kDeviceFault);
  port.answer = nullptr;
  printer.text("Z");
  // The lone CR is the refused one at index 80, after X at 0 to 79. The next item sends a full CR
  // LF before its own text, so Z is the first character of the new line and the column becomes 1.
  EXPECT_EQ(port.offered, x(80) + "\r" + "\r\nZ");
  EXPECT_EQ(printer.column(), 1);
}

TEST(PrinterWithoutPort, EveryOperationIsDeviceUnavailable) {
  Printer p(nullptr, [](Time) {});
  p.setState(PrinterState::offline);  // the missing port comes first
  EXPECT_EQ(errorOf([&] { p.text("A"); }), err::kDeviceUnavailable);
  // Even an empty text, which has no byte to send, fails without a port.
  EXPECT_EQ(errorOf([&] { p.text(""); }), err::kDeviceUnavailable);
  EXPECT_EQ(errorOf([&] { p.number(Reading(5)); }), err::kDeviceUnavailable);
  EXPECT_EQ(errorOf([&] { p.endLine(); }), err::kDeviceUnavailable);

  FakePort port;
  // Ends the offline state set above, so that the port's own answers count.
  p.setState(PrinterState::ready);
  p.setPort(&port);
  EXPECT_EQ(port.initialised, 1);
  p.text("A");
  EXPECT_EQ(port.offered, "A");
}

TEST(MachinePrinter, AnOfflinePrinterTimesOutOnTheVirtualClock) {
  VirtualClock clock{WallTime{}};
  NullHost host;
  Machine machine(clock, host);
  EXPECT_EQ(errorOf([&] { machine.printer().text("A"); }), err::kDeviceUnavailable);

  auto port = std::make_unique<MemoryPrinterPort>();
  // The machine takes over the pointer, but the port stays at the same address, so this reference
  // can still read the paper.
  const MemoryPrinterPort& paper = *port;
  machine.setPrinterPort(std::move(port));
  machine.printer().text("A");
  machine.setPrinterState(PrinterState::offline);
  EXPECT_EQ(errorOf([&] { machine.printer().text("B"); }), err::kDeviceTimeout);
  // Exactly one time-out has passed: neither the call without a port nor the printed A took any
  // time.
  EXPECT_EQ(clock.now(), Printer::kTimeOut);
  EXPECT_EQ(paper.bytes(), "A");
}

}  // namespace
}  // namespace homeport
