// The command line that every program of the suite shares.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "timing.h"

namespace homeport {

enum class Display { automatic, window, terminal };

struct Options {
  bool headless = false;
  Display display = Display::automatic;
  std::optional<std::string> script;
  std::optional<std::string> printer;   // a file, "none" or "device:PATH"
  std::optional<std::string> soundLog;
  std::optional<std::string> soundWav;
  std::optional<Time> timeLimit;
};

struct HelpWanted {};
struct UsageError {
  std::string message;
};

using ParsedOptions = std::variant<Options, HelpWanted, UsageError>;

ParsedOptions parseOptions(const std::vector<std::string_view>& args);

// The text of --help for a program.
std::string usageText(std::string_view program, std::string_view purpose);

// Seconds such as "12" or "0.25" as time, exactly; nothing for anything else.
std::optional<Time> parseSeconds(std::string_view text);

}  // namespace homeport
