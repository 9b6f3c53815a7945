#include "options.h"

#include <cctype>

namespace homeport {

std::optional<Time> parseSeconds(std::string_view text) {
  if (text.empty()) return std::nullopt;
  Time whole = 0;
  std::size_t i = 0;
  bool digits = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    whole = whole * 10 + (text[i] - '0');
    digits = true;
    if (whole > 100'000'000) return std::nullopt;  // about three years: surely a typo
  }
  Time fraction = 0;
  Time scale = kUnitsPerSecond;
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      digits = true;
      if (scale % 10 != 0) return std::nullopt;  // finer than the clock's unit
      scale /= 10;
      fraction += (text[i] - '0') * scale;
    }
  }
  if (!digits || i != text.size()) return std::nullopt;
  return whole * kUnitsPerSecond + fraction;
}

std::string usageText(std::string_view program, std::string_view purpose) {
  std::string p(program);
  return p + " — " + std::string(purpose) +
         "\n\n"
         "usage: " + p + " [--window | --terminal] [--script FILE] [--printer DEST] [--sound-log FILE] [--sound-wav FILE]\n"
         "       " + p + " --headless [--script FILE] [--printer DEST] [--sound-log FILE] [--sound-wav FILE]\n"
         "       " + std::string(p.size(), ' ') + "            [--time-limit SECONDS]\n"
         "\n"
         "Options:\n"
         "  --headless           no window, terminal or sound device: a virtual clock that moves 1 ms\n"
         "                       at each key poll, axis sample and button read and jumps over waits,\n"
         "                       so a run gives the same output on every machine\n"
         "  --window             show the screen in a window with a sensor panel (the default when a\n"
         "                       display is available)\n"
         "  --terminal           show the screen in this terminal (the default without a display)\n"
         "  --script FILE        drive the run from a script of timed events: keys, sensor values,\n"
         "                       buttons, printer states, snapshots (see the README)\n"
         "  --printer DEST       where printer output goes: a file (appended), 'none' (no printer\n"
         "                       port), or 'device:PATH' for a real printer such as device:/dev/usb/lp0;\n"
         "                       without it, a file in the user's state directory\n"
         "  --sound-log FILE     write one line 'START TICKS HZ' for each part of every sound\n"
         "  --sound-wav FILE     also write the speaker's sound to a WAV file (16-bit mono, 44.1 kHz)\n"
         "  --time-limit SECONDS stop a run still going after SECONDS (virtual seconds when headless),\n"
         "                       with exit status 124\n"
         "  --help               show this text\n"
         "\n"
         "Exit status: 0 after the quit key (Q) or a closed window, 1 after an error that ended the\n"
         "program, 2 for a bad command line or script, 124 when the time limit was reached.\n";
}

ParsedOptions parseOptions(const std::vector<std::string_view>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    auto value = [&](std::string_view name) -> std::optional<std::string> {
      if (i + 1 >= args.size() || args[i + 1].empty()) return std::nullopt;
      (void)name;
      return std::string(args[++i]);
    };
    if (a == "--help" || a == "-h") return HelpWanted{};
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--window") {
      o.display = Display::window;
    } else if (a == "--terminal") {
      o.display = Display::terminal;
    } else if (a == "--script" || a == "--printer" || a == "--sound-log" || a == "--sound-wav" ||
               a == "--time-limit") {
      const auto v = value(a);
      if (!v) return UsageError{"option " + std::string(a) + " needs a value"};
      if (a == "--script") {
        o.script = *v;
      } else if (a == "--printer") {
        o.printer = *v;
      } else if (a == "--sound-log") {
        o.soundLog = *v;
      } else if (a == "--sound-wav") {
        o.soundWav = *v;
      } else {
        o.timeLimit = parseSeconds(*v);
        if (!o.timeLimit) return UsageError{"--time-limit needs a number of seconds, not '" + *v + "'"};
      }
    } else {
      return UsageError{"unknown option '" + std::string(a) + "'"};
    }
  }
  if (o.headless && o.display != Display::automatic) {
    return UsageError{"--headless cannot be combined with --window or --terminal"};
  }
  return o;
}

}  // namespace homeport
