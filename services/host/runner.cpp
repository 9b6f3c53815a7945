// runner: a program's main(). Reads the command line, builds the clock, the host and
// the machine, runs the program through its error course, and returns its status.
//
// Implemented features:
//   [x] --headless on the virtual clock, with a script of timed events
//   [x] --window (SDL2) and --terminal, chosen automatically when not given
//   [x] a script also drives a live run, in real seconds
//   [x] --time-limit, --help, clear usage errors (status 2)
//   [x] --console: commands from standard input or a named pipe, beside any script
//   [x] --colors, or the terminal's colours as its environment says
//   [x] every file the run writes checked before any is made or changed
//   [x] SIGPIPE ignored: a printer pipe whose reader has gone is a printer fault
//   [x] --mqtt: the house's broker beside the host, joined before any file is
//       touched, so that a wrong URL or refused credentials stop the run at once
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "console/console_pipe.h"
#include "console/status_line.h"
#include "events/command_queue.h"
#include "events/grammar.h"
#include "events/script_player.h"
#include "files/output_files.h"
#include "headless/headless_host.h"
#include "machine.h"
#include "mqtt/mqtt_bridge.h"
#include "options.h"
#include "printer/printer_destination.h"
#include "program.h"
#include "sound/sound_card.h"
#include "sound/sound_log.h"
#include "sound/wav_writer.h"
#include "terminal/terminal_host.h"
#include "window/sdl_host.h"

namespace homeport {

namespace {

constexpr int kUsageStatus = 2;

// Every file the run will write, checked before any of them is made or changed: the
// sound log, the WAV, the printer and the folders of the script's dumps.
std::string outputsProblem(const Options& options, const Script& script) {
  struct Output {
    const char* what;
    const std::optional<std::string>& path;
  };
  for (const Output& o : {Output{"sound log", options.soundLog}, Output{"WAV file", options.soundWav}}) {
    if (!o.path) continue;
    if (const auto why = outputFileProblem(*o.path, OutputKind::stream))
      return std::string(o.what) + " " + *o.path + ": " + *why;
  }
  if (std::string why = checkPrinterDestination(options.printer); !why.empty()) return why;
  for (const ScriptEvent& e : script.events) {
    const std::string* path = nullptr;
    if (const auto* snap = std::get_if<event::Snapshot>(&e.action)) path = &snap->path;
    if (const auto* text = std::get_if<event::ScreenText>(&e.action)) path = &text->path;
    if (!path) continue;
    if (const auto why = outputFileProblem(*path, OutputKind::replaced)) {
      return "script line " + std::to_string(e.line) + ": cannot write " + *path + ": " + *why;
    }
  }
  return {};
}

// "\r\n==== homepanel  12-22-2026 10:15:30 ====\r\n", in the printer's own line ends.
std::string runSeparator(std::string_view program, const WallTime& at) {
  return "\r\n==== " + std::string(program) + "  " + dateOfDayText(at) + " " + timeOfDayText(at) + " ====\r\n";
}

// Where the printer's lines go, as the panel names it.
std::string printerDestinationText(const Options& options) {
  if (!options.printer) {
    const std::string path = defaultPrinterFile();
    return path.empty() ? "nowhere: no state folder (set --printer)" : path + " (each run after a separator)";
  }
  if (*options.printer == "none") return "no printer port (--printer none)";
  if (options.printer->starts_with("device:")) return "the printer " + options.printer->substr(7);
  return *options.printer;
}

std::unique_ptr<Host> makeLiveHost(const Options& options, std::string_view name, ScriptPlayer* player,
                                   const Wiring& wiring, SdlHost*& windowHost, StatusLine& status, bool& inTerminal,
                                   std::function<std::string()> attached) {
  std::string reason;
  if (options.display != Display::terminal) {
    auto window = SdlHost::open({std::string(name), wiring, printerDestinationText(options), std::move(attached)},
                                player, reason);
    windowHost = window.get();
    if (window) return window;
    if (options.display == Display::window) {
      std::fprintf(stderr, "%.*s: cannot open a window: %s\n", static_cast<int>(name.size()), name.data(),
                   reason.c_str());
      return nullptr;
    }
  }
  inTerminal = true;
  TerminalSettings settings;
  settings.player = player;
  settings.title = std::string(name);
  settings.wiring = wiring;
  settings.status = &status;
  settings.colours = options.colours.value_or(colourDepthOf(std::getenv("COLORTERM"), std::getenv("TERM")));
  settings.keysFromTerminal = options.console == "-";
  return std::make_unique<TerminalHost>(settings);
}

}  // namespace

int runProgram(std::string_view name, std::string_view purpose, int argc, char** argv, const ProgramFactory& make,
               const Wiring& wiring) {
  // A printer pipe whose reader has gone must not kill the run: the write fails
  // instead, and the printer takes its fault course.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string prog(name);
  std::vector<std::string_view> args(argv + 1, argv + argc);
  const ProgramInfo info{name, purpose, wiring};
  const ParsedOptions parsed = parseOptions(args, info);
  if (const auto* asked = std::get_if<InfoWanted>(&parsed)) {
    std::fputs(asked->text.c_str(), stdout);
    return 0;
  }
  if (const auto* bad = std::get_if<UsageError>(&parsed)) {
    std::fprintf(stderr, "%s: %s\n(%s --help lists the options)\n", prog.c_str(), bad->message.c_str(), prog.c_str());
    return kUsageStatus;
  }
  const Options& options = std::get<Options>(parsed);

  Script script;
  if (options.script) {
    try {
      script = loadScript(*options.script);
    } catch (const ScriptError& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return kUsageStatus;
    }
  }
  if (const std::string why = outputsProblem(options, script); !why.empty()) {
    std::fprintf(stderr, "%s: %s\n", prog.c_str(), why.c_str());
    return kUsageStatus;
  }
  ScriptPlayer player(script);

  // Console commands from a pipe, read on a thread of their own from the start.
  CommandQueue commands;
  commands.setWiring(wiring);
  std::unique_ptr<ConsolePipe> commandPipe;
  if (options.console) {
    std::string error;
    commandPipe = ConsolePipe::open(*options.console, commands, error);
    if (!commandPipe) {
      std::fprintf(stderr, "%s: %s\n", prog.c_str(), error.c_str());
      return kUsageStatus;
    }
  }

  std::unique_ptr<MqttBridge> bridge;
  if (options.mqtt) {
    MqttSettings settings = *options.mqtt;
    std::string error;
    if (!readPassword(options.mqttPasswordFile, settings.password, error)) {
      std::fprintf(stderr, "%s: %s\n", prog.c_str(), error.c_str());
      return kUsageStatus;
    }
    if (settings.broker.user.empty()) settings.password.reset();  // a password alone names no one
    const bool hasPrinter = !(options.printer && *options.printer == "none");
    bridge = MqttBridge::start(
        settings, {prog, HOMEPORT_VERSION, wiring, hasPrinter}, error,
        [prog](const std::string& text) { std::fprintf(stderr, "%s: %s\n", prog.c_str(), text.c_str()); });
    if (!bridge) {
      std::fprintf(stderr, "%s: %s\n", prog.c_str(), error.c_str());
      return kUsageStatus;
    }
  }

  StatusLine statusLine(name, wiring);
  if (bridge) statusLine.addField([&bridge](Machine&) { return bridge->statusText(); }, StatusLine::Need::middle);
  std::unique_ptr<Clock> clock;
  std::unique_ptr<Host> host;
  SdlHost* window = nullptr;
  bool inTerminal = false;
  if (options.headless) {
    clock = std::make_unique<VirtualClock>(script.start.value_or(localWallTimeNow()));
    host = std::make_unique<HeadlessHost>(player);
  } else {
    clock = std::make_unique<SystemClock>();
    std::function<std::string()> attached;
    if (bridge) attached = [&bridge] { return bridge->statusText(); };
    host = makeLiveHost(options, name, options.script ? &player : nullptr, wiring, window, statusLine, inTerminal,
                        std::move(attached));
    if (!host) return kUsageStatus;
  }
  if (commandPipe) {
    host->addSource(commands);
    // The terminal's picture is on standard output: there, a page of show or help
    // waits with the other messages until the terminal is given back.
    if (inTerminal) {
      commands.onReply([](const std::string& origin, const ConsoleReply& reply) {
        if (reply.fault) std::fprintf(stderr, "%s: %s\n", origin.c_str(), reply.message.c_str());
        for (const std::string& line : reply.page) std::fprintf(stderr, "%s\n", line.c_str());
      });
    }
  }

  std::unique_ptr<SoundLog> soundLog;
  if (options.soundLog) {
    std::string error;
    soundLog = SoundLog::open(*options.soundLog, error);
    if (!soundLog) {
      std::fprintf(stderr, "%s: %s\n", prog.c_str(), error.c_str());
      return kUsageStatus;
    }
  }

  std::unique_ptr<PrinterPort> printerPort;
  const Stalls stalls = options.headless ? Stalls::waitInRealTime : Stalls::answerBusy;
  if (options.printer) {
    std::string printerError, printerNotice;
    printerPort = openPrinterPort(options.printer, printerError, printerNotice, prog, stalls);
    if (!printerError.empty()) {
      std::fprintf(stderr, "%s: %s\n", prog.c_str(), printerError.c_str());
      return kUsageStatus;
    }
  } else {
    printerPort = firstUseDefaultPort(
        prog, stalls, options.headless ? std::nullopt : std::optional(runSeparator(prog, clock->wallTime())));
  }

  // The speaker: the sound card when live, a WAV file when asked for.
  std::unique_ptr<SoundCard> speaker;
  if (!options.headless) {
    std::string why;
    const auto* live = static_cast<const SystemClock*>(clock.get());
    speaker = SoundCard::open([live] { return live->monotonicNow(); }, options.volume, why);
    if (!speaker) std::fprintf(stderr, "%s: no sound device (%s); the run goes on silent\n", prog.c_str(), why.c_str());
    if (speaker && window) window->setVolumeKnob(speaker.get());
    if (speaker && inTerminal) static_cast<TerminalHost*>(host.get())->setVolumeKnob(speaker.get());
  }
  std::unique_ptr<WavWriter> wav;
  if (options.soundWav) {
    std::string error;
    wav = WavWriter::open(*options.soundWav, options.volume, error);
    if (!wav) {
      std::fprintf(stderr, "%s: %s\n", prog.c_str(), error.c_str());
      return kUsageStatus;
    }
  }

  Machine machine(*clock, *host);
  machine.setPrinterPort(std::move(printerPort));
  if (speaker) machine.sound().setPacer(speaker.get());
  if (wav) machine.addSoundSink(wav.get());
  if (options.timeLimit) machine.setTimeLimit(*options.timeLimit);
  if (!options.headless) {
    // A live house starts calm, its sensors at rest; a script or a stick moves them.
    for (int i = 0; i < 4; ++i) {
      if (const auto resting = wiring.resting[static_cast<std::size_t>(i)]) machine.setAxis(i, *resting);
    }
  }
  if (bridge) bridge->attach(*host, machine);
  if (window) {
    machine.printer().addWatcher([window, &clock = *clock](std::uint8_t byte) { window->printed(byte, clock.now()); });
  }
  if (soundLog) machine.addSoundSink(soundLog.get());
  int status = 0;
  {
    std::unique_ptr<Program> program = make(machine);
    status = runOnMachine(*program, machine);
  }
  // The lines still to go are sent and the panel says it is gone; Home Assistant
  // forgets it only at a normal end.
  if (bridge) bridge->finish(status == 0);
  if (wav) {
    std::string error, notice;
    if (!wav->finish(error, notice)) {
      std::fprintf(stderr, "%s: %s\n", prog.c_str(), error.c_str());
      if (status == 0) status = 1;
    }
    if (!notice.empty()) std::fprintf(stderr, "%s: %s\n", prog.c_str(), notice.c_str());
  }
  if (speaker && std::getenv("HOMEPORT_STATS") != nullptr) {
    // For the benchmark: how the card kept in step with the machine.
    const CardSpeaker::Figures f = speaker->figures();
    std::fprintf(stderr,
                 "sound card: %d parts; start to first sample rendered %.1f ms on average, %.1f ms at most; "
                 "card time of a part's first sample less its start %.1f ms for the first part, %.1f ms for the "
                 "last (drift %.1f ms); the card plays %.1f samples a second\n",
                 f.parts, f.meanLatencyMs, f.latestLatencyMs, f.firstLeadMs, f.lastLeadMs, f.lastLeadMs - f.firstLeadMs,
                 f.cardRate);
  }
  if (soundLog && soundLog->writeError()) {
    std::fprintf(stderr, "%s: %s\n", prog.c_str(), soundLog->writeError()->c_str());
    if (status == 0) status = 1;
  }
  try {
    host->programEnded(machine, status);
  } catch (const ProgramExit& exit) {
    // A dump that fails after the end still fails the run.
    if (status == 0) status = exit.status;
  }
  return status;
}

}  // namespace homeport
