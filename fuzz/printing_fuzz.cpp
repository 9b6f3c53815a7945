// Whole headless runs of the printing programs (homepanel, catdoor, freezewatch) from
// a fuzzed script: the first byte chooses the program, the rest is the script. The
// run ends as a run ends (the quit key, the script's end, an error report, the time
// limit), a second run of the script gives the same bytes, and every line it printed
// is at most 80 columns. Dumps are left out: a
// fuzzed script could name any file.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catdoor.h"
#include "clock.h"
#include "events/grammar.h"
#include "events/script_player.h"
#include "freezewatch.h"
#include "headless/headless_host.h"
#include "homepanel.h"
#include "machine.h"
#include "printer_port.h"
#include "program.h"
#include "property.h"

namespace {

using homeport::fuzz::require;

// A run goes on a little past its script's last event, and at most this long: past
// a printer time-out, and long enough for the lines of a day phase.
constexpr homeport::Time kLongestRun = 30 * homeport::kUnitsPerSecond;
constexpr homeport::Time kAfterTheLastEvent = 2 * homeport::kUnitsPerSecond;

// The headless host with an end of its own: the time limit without its message on
// standard error at every run.
class EndingHost final : public homeport::Host {
 public:
  EndingHost(homeport::ScriptPlayer& player, homeport::Time end) : headless_(player), end_(end) {}
  std::optional<homeport::Time> nextEventTime(homeport::Time now) override {
    return std::min(headless_.nextEventTime(now).value_or(end_), end_);
  }
  void deliverDue(homeport::Machine& machine) override {
    headless_.deliverDue(machine);
    if (machine.clock().now() >= end_) throw homeport::ProgramExit{124};
  }

 private:
  homeport::HeadlessHost headless_;
  homeport::Time end_;
};

std::unique_ptr<homeport::Program> makeProgram(std::uint8_t choice, homeport::Machine& machine) {
  switch (choice % 3) {
    case 0: return std::make_unique<homeport::HomePanel>(machine);
    case 1: return std::make_unique<homeport::CatDoor>(machine);
    default: return std::make_unique<homeport::FreezeWatch>(machine);
  }
}

struct Outcome {
  int status = 0;
  std::string printed;
  std::vector<std::string> screen;
};

Outcome run(std::uint8_t choice, const homeport::Script& script) {
  homeport::VirtualClock clock(script.start.value_or(homeport::WallTime{2026, 12, 22, 10, 15, 30, 0}));
  homeport::ScriptPlayer player(script);
  homeport::Time lastEvent = 0;
  for (const homeport::ScriptEvent& e : script.events) lastEvent = std::max(lastEvent, e.time);
  EndingHost host(player, std::min(lastEvent + kAfterTheLastEvent, kLongestRun));
  homeport::Machine machine(clock, host);
  auto paper = std::make_unique<homeport::MemoryPrinterPort>();
  const homeport::MemoryPrinterPort& printed = *paper;
  machine.setPrinterPort(std::move(paper));
  Outcome out;
  {
    const std::unique_ptr<homeport::Program> program = makeProgram(choice, machine);
    out.status = homeport::runOnMachine(*program, machine);
  }
  out.printed = printed.bytes();
  out.screen = machine.screen().textGrid();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  homeport::Script script;
  try {
    script = homeport::parseScript(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  } catch (const homeport::ScriptError&) {
    return 0;
  }
  std::erase_if(script.events, [](const homeport::ScriptEvent& e) {
    return std::holds_alternative<homeport::event::Snapshot>(e.action) ||
           std::holds_alternative<homeport::event::ScreenText>(e.action);
  });

  const Outcome first = run(data[0], script);
  require(first.status == 0 || first.status == 1 || first.status == 124,
          "a run ends with 0, 1 or the time limit's 124");
  // Headless, a script means one run: the same bytes every time.
  const Outcome again = run(data[0], script);
  require(again.status == first.status && again.printed == first.printed && again.screen == first.screen,
          "the same script gives the same run");

  int column = 0;
  for (const char c : first.printed) {
    if (c == '\r') {
      column = 0;
    } else if (static_cast<unsigned char>(c) >= 32 && ++column > 80) {
      require(false, "a printer line is at most 80 columns");
    }
  }
  return 0;
}
