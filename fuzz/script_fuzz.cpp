// The script language from any bytes: either a script whose every event is in range,
// or a fault that names a line of the text and quotes it safely for a terminal. The
// first line also goes through the one-line grammar of the console and the pipes.
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "events/grammar.h"
#include "property.h"

namespace {

using homeport::fuzz::require;

bool isSafeForATerminal(std::string_view text) {
  for (const char c : text) {
    if (c < 32 || c > 126) return false;
  }
  return true;
}

void checkAction(const homeport::EventAction& action) {
  std::visit(
      [](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        namespace event = homeport::event;
        if constexpr (std::is_same_v<A, event::SetAxis>) {
          require(a.axis >= 0 && a.axis <= 3, "axis number 0-3");
          require(!a.value || (*a.value >= 0 && *a.value <= 255), "axis value 0-255");
        } else if constexpr (std::is_same_v<A, event::TypeKeys>) {
          for (const std::string& key : a.keys) {
            require(key.size() == 1 || (key.size() == 2 && key[0] == '\0'),
                    "a key is one character or 0 and a scan code");
          }
        } else if constexpr (std::is_same_v<A, event::Snapshot> || std::is_same_v<A, event::ScreenText>) {
          require(!a.path.empty(), "a dump names its file");
        }
      },
      action);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int lines = 1;
  for (const char c : text) lines += c == '\n' ? 1 : 0;

  try {
    const homeport::Script script = homeport::parseScript(text);
    if (script.start) require(homeport::isValidWallTime(*script.start), "the clock line is a real date and time");
    int lastLine = 0;
    for (const homeport::ScriptEvent& e : script.events) {
      require(e.line > lastLine && e.line <= lines, "events in file order, one a line");
      lastLine = e.line;
      require(e.time >= 0 && e.time <= 100'000'001 * homeport::kUnitsPerSecond, "event time in range");
      checkAction(e.action);
    }
  } catch (const homeport::ScriptError& e) {
    require(e.line() >= 0 && e.line() <= lines, "the fault names a line of the text");
    require(isSafeForATerminal(e.what()), "the report is safe for a terminal");
  }

  try {
    if (const auto action = homeport::parseCommand(text.substr(0, text.find('\n')), 1)) checkAction(*action);
  } catch (const homeport::ScriptError& e) {
    require(isSafeForATerminal(e.what()), "the console's report is safe for a terminal");
  }
  return 0;
}
