// The command line that every program of the suite shares, read with CLI11: long
// options only, "--opt VALUE" or "--opt=VALUE", each at most once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mqtt/mqtt_settings.h"
#include "paper/paper.h"
#include "program.h"
#include "terminal/terminal_colours.h"
#include "timing.h"

namespace homeport {

enum class Display { automatic, window, terminal };

struct Options {
  bool headless = false;
  Display display = Display::automatic;
  std::optional<std::string> script;
  std::optional<std::string> printer;  // a file, "none", "device:PATH", "pdf:FILE", "cups:QUEUE" or "cups:"
  Paper paper;                         // the pages of pdf: and cups:, and of the window's "Save as PDF"
  std::optional<std::string> soundLog;
  std::optional<std::string> soundWav;
  int volume = 50;  // 0–100 for the sound card and the WAV file
  std::optional<Time> timeLimit;
  std::optional<std::string> console;  // "-" (standard input) or a named pipe
  std::optional<ColourDepth> colours;  // else what the terminal says it shows
  // The house's broker: set by --mqtt and the --mqtt-* options beside it. The
  // password is not read yet: it never comes from the command line.
  std::optional<MqttSettings> mqtt;
  std::optional<std::string> mqttPasswordFile;
  bool mqttForget = false;            // empty the panel's retained topics on the broker, and run nothing
  std::optional<std::string> record;  // a script of the run's inputs, written as it goes
  bool digest = false;                // the digest line of the run's outputs on standard error
  bool verify = false;                // a headless replay of a recording checked against its digest
};

// What a program says of itself in --help and --version.
struct ProgramInfo {
  std::string_view name;
  std::string_view purpose;
  Wiring wiring;
};

// --help or --version: the text to print on standard output, then exit 0.
struct InfoWanted {
  std::string text;
};
struct UsageError {
  std::string message;
};

using ParsedOptions = std::variant<Options, InfoWanted, UsageError>;

ParsedOptions parseOptions(const std::vector<std::string_view>& args, const ProgramInfo& info = {});

// The text of --help for a program: its options, its wiring, its keys, its statuses.
std::string helpText(const ProgramInfo& info);

// Seconds such as "12" or "0.25" as time, exactly; nothing for anything else.
std::optional<Time> parseSeconds(std::string_view text);

}  // namespace homeport
