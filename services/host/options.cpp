/*
 * Turns a command line into run settings, a text to print or a usage message, and builds the help
 * from the same CLI11 table. Most values are written straight into Options while CLI11 parses;
 * most of the MQTT ones are first held as text, because they can only be judged together. Parsing
 * goes in steps, a scan for missing values, the parse, then the checks on combinations, and the
 * first problem found ends it. The callbacks keep references to the structures they fill, so those
 * must outlive the parse.
 */
#include "options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>

#include "mqtt/topics.h"

namespace homeport {

// Reads digits, an optional point and more digits by hand, in whole clock units, so no rounding
// comes in. "5." and ".5" both pass; ".", a sign, a space or any trailing letter gives nothing.
std::optional<Time> parseSeconds(std::string_view text) {
  if (text.empty()) return std::nullopt;
  Time whole = 0;
  std::size_t i = 0;
  bool digits = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    whole = whole * 10 + (text[i] - '0');
    digits = true;
    // Tested after each digit, so however long the text is, the number never gets past
    // 1,000,000,009 before it is refused.
    if (whole > 100'000'000) return std::nullopt;  // about three years: surely a typo
  }
  Time fraction = 0;
  // The worth of the next decimal digit, times ten. With 1000 units a second, "0.25" would add 2 *
  // 100 and then 5 * 10, making 250.
  Time scale = kUnitsPerSecond;
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      digits = true;
      // Once the scale no longer divides by ten, a further digit has no whole unit to stand for.
      // It is refused even when it is a zero, rather than dropped silently.
      if (scale % 10 != 0) return std::nullopt;  // finer than the clock's unit
      scale /= 10;
      fraction += (text[i] - '0') * scale;
    }
  }
  // Needs at least one digit on either side of the point and nothing left over after the number.
  if (!digits || i != text.size()) return std::nullopt;
  return whole * kUnitsPerSecond + fraction;
}

namespace {

// Help texts are wrapped here: CLI11 indents the lines after a new line under the
// first, but does not break long ones itself.
std::string wrapped(std::string_view text, std::size_t width = 52) {
  std::string out, line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    // The 1 is the space that would join the word to the line, so a line may be exactly `width`
    // bytes long. A word longer than that gets a line to itself, uncut.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    start = end + 1;
  }
  // The last line is still in `line` when the loop ends, and it goes out without a line break
  // after it.
  return out + line;
}

// The options as CLI11 reads them, written into `o`. One table for parsing and for
// --help, so the two cannot disagree.
// The --mqtt-* options as they stand on the command line; checked after the parse.
struct MqttWords {
  // Left empty when the option was not given, which is how mqttSettings tells a missing option
  // from one that repeats a default.
  std::optional<std::string> url, ca, prefix, id, stale, screen;
  std::vector<std::string> axes;
  bool discovery = false;
  bool forget = false;
};

void describeOptions(CLI::App& app, Options& o, MqttWords& m) {
  // `into` is captured by reference and written during the parse, long after this function has
  // returned. It must therefore be a field of `o` or `m`, not a local.
  auto text = [&app](const char* name, std::optional<std::string>& into, const char* value, const char* help) {
    return app
        .add_option_function<std::string>(
            name,
            [name, &into](const std::string& v) {
              // An optional filled through here holds at least one character. The test of the
              // prefix's first character in mqttSettings relies on that.
              if (v.empty()) throw CLI::ValidationError(name, "needs a value");
              into = v;
            },
            wrapped(help))
        ->type_name(value);
  };
  // An option whose value `take` reads into `o`: false when it cannot, and the value
  // is then refused as "NAME needs WANT, not 'VALUE'".
  auto checked = [&app](const char* name, const char* value, const char* want, std::string help,
                        std::function<bool(const std::string&)> take) {
    return app
        .add_option_function<std::string>(
            name,
            [name, want, take = std::move(take)](const std::string& v) {
              if (!take(v)) throw CLI::ValidationError(name, std::string("needs ") + want + ", not '" + v + "'");
            },
            std::move(help))
        ->type_name(value);
  };

  app.add_flag("--headless", o.headless,
               wrapped("no window, terminal or sound device: a virtual clock that moves 1 ms at each "
                       "key poll, axis sample and button read and jumps over waits, so a run gives "
                       "the same output on every machine"));
  app.add_flag_callback(
      "--window", [&o] { o.display = Display::window; },
      wrapped("show the screen in a window with a tool panel for the sensors, the printer and their history (the "
              "default when a display is available)"));
  app.add_flag_callback(
      "--terminal", [&o] { o.display = Display::terminal; },
      wrapped("show the screen in this terminal (the default without a display)"));
  // Whether they go together is checked after the parse, in words of our own:
  // CLI11's excludes() would also print "Excludes: ..." beside each in the help.

  text("--script", o.script, "FILE",
       "drive the run from a script of timed events: keys, sensor values, buttons, printer states, "
       "snapshots (see the README)");
  text("--printer", o.printer, "DEST",
       "where printer output goes: a file (appended), 'none' (no printer port), 'device:PATH' for a "
       "real printer such as device:/dev/usb/lp0, 'pdf:FILE' for pages in a PDF (each written as it fills), "
       "or 'cups:QUEUE' for each page a job on a CUPS queue ('cups:' the default queue); without it, a file "
       "in the user's state directory");
  checked("--paper", "PAPER", "fanfold, plain, a4 or letter",
          wrapped("the pages of pdf: and cups: (66 lines of 80 columns): fanfold, green-bar continuous paper with "
                  "tractor-feed holes (the default); plain, the same in white; a4 or letter, white sheets"),
          [&o](const std::string& v) {
            const auto paper = paperNamed(v);
            // Written only for a known name, so without the option the paper stays as Options sets
            // it up.
            if (paper) o.paper = *paper;
            return paper.has_value();
          });
  text("--sound-log", o.soundLog, "FILE", "write one line 'START TICKS HZ' for each part of every sound");
  text("--sound-wav", o.soundWav, "FILE",
       "also write the speaker's sound to a WAV file (16-bit mono, 44.1 kHz), as the run goes");
  checked("--volume", "0-100", "a whole number from 0 to 100",
          wrapped("the speaker's loudness, 0 (silent) to 100; 50 unless given. In the window and the terminal "
                  "Ctrl+F9 and Ctrl+F10 turn it down and up, Ctrl+F8 mutes"),
          [&o](const std::string& v) {
            // The limit of three characters comes before std::stoi, which throws on a number too
            // big for an int. "007" passes as 7, while "101", "+5" and "5.0" are refused.
            const bool digits = !v.empty() && v.size() <= 3 && std::all_of(v.begin(), v.end(), [](char c) {
              return std::isdigit(static_cast<unsigned char>(c)) != 0;
            });
            if (!digits || std::stoi(v) > 100) return false;
            o.volume = std::stoi(v);
            return true;
          });
  checked("--time-limit", "SECONDS", "a number of seconds",
          wrapped("stop a run still going after SECONDS (virtual seconds when headless), with exit status 124"),
          [&o](const std::string& v) {
            // A zero is accepted here, unlike for --mqtt-stale, which refuses it in mqttSettings.
            o.timeLimit = parseSeconds(v);
            return o.timeLimit.has_value();
          });
  text("--console", o.console, "SOURCE",
       "read console commands ('axis 0 72', 'button A1 down', 'printer offline', ...) as they arrive, "
       "one a line, from standard input ('-') or a named pipe; headless, each takes effect at the "
       "virtual time it is read, so such a run is not repeatable");
  checked("--colors", "N", "16, 256 or truecolor",
          wrapped("the terminal's colours: 16, 256 or truecolor (without it, truecolor where COLORTERM says so, "
                  "256 where TERM does, else 16)"),
          [&o](const std::string& v) {
            o.colours = colourDepthNamed(v);
            return o.colours.has_value();
          });

  text("--record", o.record, "FILE",
       "write the run's every input (keys, sensors, buttons, the printer, the console, the broker, the clock) "
       "to FILE as it goes, as a script that a headless run replays to the same bytes: FILE ends with the "
       "run's digest");
  app.add_flag("--digest", o.digest,
               wrapped("print at the end, on standard error, one line with a SHA-256 over the run's printer "
                       "bytes, its sound and its last screen"));
  app.add_flag("--verify", o.verify,
               wrapped("with --headless and the --script of a recording: compare the replay's digest with the "
                       "recorded one; exit status 0 when they match, 3 and the first output that differs when "
                       "they do not"));

  text("--mqtt", m.url, "URL",
       "join the house's MQTT broker: mqtt://[user@]host[:port] (port 1883) or mqtts://... (8883); sensors "
       "come in from it and the panel's state goes out to it (see the README)");
  text("--mqtt-ca", m.ca, "FILE",
       "the CA certificate that an mqtts:// broker's certificate is checked against "
       "(default: the system's certificates)");
  // Goes straight into `o`, not among the MqttWords, so mqttSettings has to look in both places.
  // Just the file's path is stored here, not the password.
  text("--mqtt-password-file", o.mqttPasswordFile, "FILE",
       "the broker password, the file's first line (else $HOMEPORT_MQTT_PASSWORD; never on the command line)");
  text("--mqtt-prefix", m.prefix, "P", "the first level of this panel's topics P/ID/... (default homeport)");
  text("--mqtt-id", m.id, "ID", "this panel's name on the broker (default the program's name)");
  // expected(1) makes each --mqtt-axis take one argument, where a vector option would otherwise go
  // on taking those after it; TakeAll lets the option come again. In the help's example a
  // temperature of 20 reads as 20 * 1.8 + 32 = 68.
  app.add_option_function<std::vector<std::string>>(
         "--mqtt-axis", [&m](const std::vector<std::string>& v) { m.axes.insert(m.axes.end(), v.begin(), v.end()); },
         wrapped("read axis N from an existing topic, its payload (or a JSON field, TOPIC#field) times SCALE plus "
                 "OFFSET: 0=zigbee2mqtt/living#temperature:1.8:32; may be repeated"))
      ->type_name("N=TOPIC[:SCALE:OFFSET]")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->expected(1);
  text("--mqtt-stale", m.stale, "SECONDS",
       "an axis whose topic has said nothing this long reads as disconnected (default: never)");
  text("--mqtt-screen", m.screen, "on|off",
       "the picture as a PNG on P/ID/screen, retained, when it changes and at most twice a second "
       "(default on)");
  app.add_flag("--mqtt-discovery", m.discovery,
               wrapped("announce the panel to Home Assistant (discovery prefix homeassistant), again whenever Home "
                       "Assistant starts; the device stays between runs, unavailable while the panel is off"));
  app.add_flag("--mqtt-forget", m.forget,
               wrapped("remove this panel (--mqtt-prefix, --mqtt-id) from the broker for good and exit without "
                       "running the program: its Home Assistant configs and everything retained under P/ID/ are "
                       "emptied, and Home Assistant drops the device. Stop the panel first"));
}

// An option's text in a message: the start of a long one, no control characters.
std::string shownValue(std::string_view text) {
  constexpr std::size_t kMost = 60;
  std::string out;
  // The cast keeps bytes of 128 and above, as in UTF-8 letters, from counting as negative and so
  // turning into '?'. A value of 75 bytes shows its first 60 and then "... (75 bytes)".
  for (const char c : text.substr(0, kMost)) out += (static_cast<unsigned char>(c) < 32 || c == 127) ? '?' : c;
  return text.size() > kMost ? out + "... (" + std::to_string(text.size()) + " bytes)" : out;
}

// The --mqtt-* options made into settings; a message for the first that is wrong.
// `program`: the panel's id when --mqtt-id gives none.
std::optional<std::string> mqttSettings(const MqttWords& m, std::string_view program, Options& o) {
  // Without a broker the other MQTT options would have no effect, so they are refused rather than
  // ignored. With none of them given, `o.mqtt` stays empty and that is no error.
  if (!m.url) {
    if (m.ca || m.prefix || m.id || m.stale || m.screen || !m.axes.empty() || m.discovery || m.forget ||
        o.mqttPasswordFile) {
      return "the --mqtt-* options need --mqtt URL";
    }
    return std::nullopt;
  }
  // Filled step by step and moved into `o` at the very end, so a message returned on the way
  // leaves `o.mqtt` unset.
  MqttSettings s;
  std::string error;
  const auto broker = parseBrokerUrl(*m.url, error);
  if (!broker) return "--mqtt: " + error;
  s.broker = *broker;
  if (m.ca && !s.broker.tls) return "--mqtt-ca is for an mqtts:// broker";
  s.caFile = m.ca;
  if (o.mqttPasswordFile && s.broker.user.empty()) {
    return "--mqtt-password-file: a password goes with a user name (mqtt://user@host)";
  }
  if (m.prefix) {
    if (const auto why = topicProblem(*m.prefix, false)) {
      return "--mqtt-prefix: '" + shownValue(*m.prefix) + "' is no topic: " + *why;
    }
    // The broker keeps the topics that begin with '$' for itself ($SYS/...) and
    // drops every message a client publishes there, without a word.
    if (m.prefix->front() == '$') {
      return "--mqtt-prefix: '" + shownValue(*m.prefix) +
             "' begins with '$': such topics are the broker's own, and it takes no message there";
    }
    s.prefix = *m.prefix;
  }
  if (m.id) {
    if (const auto why = topicProblem(*m.id, true)) {
      return "--mqtt-id: '" + shownValue(*m.id) + "' is no single topic level: " + *why;
    }
    s.id = *m.id;
  }
  // Built from the prefix and id as they will be used, so both must be settled before this. The
  // axis check below needs it to recognise the panel's own topics.
  const PanelTopics own(s.prefix, s.id.empty() ? program : std::string_view(s.id));
  if (own.base().size() > kLongestBase) {
    // The id is the one to shorten, unless the prefix leaves room for none.
    const bool idTooLong = m.id && s.prefix.size() + 2 <= kLongestBase;
    // The 2 stands for the slash and an id of one character, the shortest base this prefix allows.
    // If the limit were 100, a prefix of 98 bytes would put the blame on the id and one of 99 on
    // the prefix. When no --mqtt-id was given, the message names the prefix.
    return std::string(idTooLong ? "--mqtt-id" : "--mqtt-prefix") + ": the topics " + shownValue(own.base()) +
           "/... would pass the " + std::to_string(kLongestTopic) +
           " bytes MQTT allows a topic: prefix/id may have at most " + std::to_string(kLongestBase);
  }
  for (const std::string& text : m.axes) {
    auto mapping = parseAxisMapping(text, error);
    if (!mapping) return "--mqtt-axis: " + error;
    // What the panel publishes, read back in, would set the panel again, for ever.
    if (own.holds(mapping->topic)) {
      return "--mqtt-axis " + text + ": " + mapping->topic + " is this panel's own topic (all of " + own.base() +
             "/ is): it would read what it publishes back in, for ever";
    }
    s.axes.push_back(std::move(*mapping));
  }
  if (m.stale) {
    const auto t = parseSeconds(*m.stale);
    // The order matters: `*t` may be read only once `t` is known to hold a value.
    if (!t || *t == 0) return "--mqtt-stale needs a number of seconds above 0, not '" + *m.stale + "'";
    // Both sides are made double before dividing, since whole-number division would turn half a
    // second into 0.
    s.staleSeconds = static_cast<double>(*t) / static_cast<double>(kUnitsPerSecond);
  }
  if (m.screen) {
    if (*m.screen != "on" && *m.screen != "off") {
      return "--mqtt-screen is on or off, not '" + shownValue(*m.screen) + "'";
    }
    s.screen = *m.screen == "on";
  }
  s.discovery = m.discovery;
  // Set together with `o.mqtt`, after every check has passed, so a true value here means that
  // there is a broker to empty.
  o.mqttForget = m.forget;
  o.mqtt = std::move(s);
  return std::nullopt;
}

std::string wiringText(const Wiring& w) {
  // Indexed by the button's place in the wiring, so the order must match that of `w.buttons`,
  // which may not have more entries than there are names.
  static constexpr std::array<std::string_view, 4> kButtonNames{"A1", "A2", "B1", "B2"};
  std::string out;
  for (std::size_t i = 0; i < w.axes.size(); ++i) {
    if (!w.axes[i].empty()) out += "  axis " + std::to_string(i) + "     " + std::string(w.axes[i]) + "\n";
  }
  for (std::size_t i = 0; i < w.buttons.size(); ++i) {
    if (!w.buttons[i].empty())
      out += "  button " + std::string(kButtonNames[i]) + "   " + std::string(w.buttons[i]) + "\n";
  }
  return out.empty() ? "  nothing: the program reads no sensor\n" : out;
}

// Two columns in each section, as in the options: a man page made from this text
// keeps them as its tagged paragraphs.
std::string footerText(const ProgramInfo& info) {
  // The program's own text replaces everything after "Q or q" on that line, so it has to begin
  // with what that key does.
  const std::string quits = info.wiring.keys.empty() ? std::string("quits; every other key is taken and ignored")
                                                     : std::string(info.wiring.keys);
  return "Game-port wiring (the window's tool panel, a gamepad, the console or a script's axis and button lines):\n" +
         wiringText(info.wiring) +
         "\nKeys:\n"
         "  Q or q               " +
         quits +
         "\n"
         "  Ctrl+C, Ctrl+Pause   Ctrl-Break\n"
         "  Ctrl+]               the console: a prompt for the commands of --console (help lists them)\n"
         "\nExit status:\n"
         "  0    after the quit key, a closed window or a script's end line\n"
         "  1    after an error that ended the program (its report is on the screen and on standard error)\n"
         "  2    for a bad command line or script\n"
         "  3    with --verify, when the replay's outputs differ from the recording's\n"
         "  124  when --time-limit was reached\n";
}

// The fallback is shared by the help's title, the version line and the default MQTT id, which
// therefore agree for a program without a name.
std::string programName(const ProgramInfo& info) {
  return info.name.empty() ? std::string("homeport") : std::string(info.name);
}

// CLI::App can be neither copied nor moved: it is made in place and set up here.
void setUp(CLI::App& app, const ProgramInfo& info, Options& o, MqttWords& m) {
  const std::string name = programName(info);
  app.set_version_flag("--version", name + " (homeport) " HOMEPORT_VERSION, "show the version");
  app.set_help_flag("--help,-h", "show this text");
  describeOptions(app, o, m);
  app.footer(footerText(info));
  // With help texts wrapped at 52, a left column of 26 makes lines of at most 78, which fit a
  // terminal of 80 columns.
  app.get_formatter()->column_width(26);
}

}  // namespace

std::string helpText(const ProgramInfo& info) {
  // Nothing is parsed here: `o` and `m` exist because the option table needs something to refer
  // to.
  Options o;
  MqttWords m;
  CLI::App app(std::string(info.purpose), programName(info));
  setUp(app, info, o, m);
  return app.help();
}

// `args` must not include the program's own name, since CLI11 takes each entry of the vector as an
// argument.
ParsedOptions parseOptions(const std::vector<std::string_view>& args, const ProgramInfo& info) {
  Options o;
  MqttWords m;
  CLI::App app(std::string(info.purpose), programName(info));
  setUp(app, info, o, m);
  // CLI11 would take the next argument as an option's value whatever it is, so that
  // "--printer --headless" printed to a file named --headless: a value may not look
  // like an option.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    const std::string name(args[i]);
    // In the "--opt=VALUE" form the value is already attached, so the argument after it is not
    // looked at.
    if (name.rfind("--", 0) != 0 || name.find('=') != std::string::npos) continue;
    const CLI::Option* opt = app.get_option_no_throw(name);
    // Flags expect no value and are passed over, and an unknown name is left for the parse to
    // report. A single "-" is still a value, as --console needs. Because this runs before the
    // parse, "--printer --help" gives a usage error, not the help.
    if (opt && opt->get_expected_min() > 0 && args[i + 1].rfind("--", 0) == 0) {
      return UsageError{name + " needs a value, not the option " + std::string(args[i + 1])};
    }
  }
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  // CLI11 reports a request for help or the version by throwing too, with types derived from
  // ParseError. Their handlers must stay above the general one, or --help would come back as a
  // usage error.
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return InfoWanted{app.help()};
  } catch (const CLI::CallForVersion&) {
    return InfoWanted{app.version() + "\n"};
  } catch (const CLI::ParseError& e) {
    return UsageError{e.what()};
  }
  // Only the two display flags change this field, so any other value than automatic means that one
  // of them was given.
  if (o.headless && o.display != Display::automatic) {
    return UsageError{"--headless cannot be combined with --window or --terminal"};
  }
  // Both flags write the same field and the later one wins, so the field cannot show that both
  // were there; the counts can.
  if (app.count("--window") && app.count("--terminal")) return UsageError{"choose --window or --terminal, not both"};
  if (o.verify && (!o.headless || !o.script)) {
    return UsageError{"--verify checks a headless replay: it needs --headless and --script RECORDING"};
  }
  // Comes last because it reads the finished parse and writes the broker settings into `o` just
  // before `o` is returned.
  if (auto bad = mqttSettings(m, programName(info), o)) return UsageError{*bad};
  return o;
}

}  // namespace homeport
