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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "console/command_queue.h"
#include "console/console_pipe.h"
#include "console/status_line.h"
#include "headless/headless_host.h"
#include "machine.h"
#include "options.h"
#include "printer/printer_destination.h"
#include "program.h"
#include "headless/script.h"
#include "headless/script_player.h"
#include "window/sdl_host.h"
#include "sound/sound_log.h"
#include "terminal/terminal_host.h"
#include "sound/tone.h"

namespace homeport {

namespace {

constexpr int kUsageStatus = 2;


// The default printer file is opened at the first character printed, so that a
// program that never prints leaves no file and says nothing of it. The file gathers
// run after run; a live run's lines begin, as a shared line printer's jobs do, after
// a separator: a blank line and one that names the program and the date.
class FirstUsePrinterPort final : public PrinterPort {
 public:
  FirstUsePrinterPort(std::string program, std::optional<std::string> separator)
      : program_(std::move(program)), separator_(std::move(separator)) {}
  PortStatus send(std::uint8_t byte) override {
    if (!opened_) {
      opened_ = true;
      std::string error, notice;
      port_ = openPrinterPort(std::nullopt, error, notice);
      if (!error.empty()) std::fprintf(stderr, "%s: %s\n", program_.c_str(), error.c_str());
      if (!notice.empty()) std::fprintf(stderr, "%s: %s\n", program_.c_str(), notice.c_str());
      if (port_ && separator_) {
        for (const char c : *separator_) port_->send(static_cast<std::uint8_t>(c));
      }
    }
    if (!port_) return PortStatus{.ioError = true};
    return port_->send(byte);
  }

 private:
  std::string program_;
  std::optional<std::string> separator_;
  bool opened_ = false;
  std::unique_ptr<PrinterPort> port_;
};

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
                                   const Wiring& wiring, SdlHost*& windowHost, StatusLine& status,
                                   bool& inTerminal) {
  std::string reason;
  if (options.display != Display::terminal) {
    auto window = SdlHost::open({std::string(name), wiring, printerDestinationText(options)}, player, reason);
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

int runProgram(std::string_view name, std::string_view purpose, int argc, char** argv,
               const ProgramFactory& make, const Wiring& wiring) {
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

  StatusLine statusLine(name, wiring);
  std::unique_ptr<Clock> clock;
  std::unique_ptr<Host> host;
  SdlHost* window = nullptr;
  bool inTerminal = false;
  if (options.headless) {
    clock = std::make_unique<VirtualClock>(script.start.value_or(localWallTimeNow()));
    host = std::make_unique<HeadlessHost>(player);
  } else {
    clock = std::make_unique<SystemClock>();
    host = makeLiveHost(options, name, options.script ? &player : nullptr, wiring, window, statusLine, inTerminal);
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
  if (options.printer) {
    std::string printerError, printerNotice;
    printerPort = openPrinterPort(options.printer, printerError, printerNotice);
    if (!printerError.empty()) {
      std::fprintf(stderr, "%s: %s\n", prog.c_str(), printerError.c_str());
      return kUsageStatus;
    }
  } else {
    printerPort = std::make_unique<FirstUsePrinterPort>(
        prog, options.headless ? std::nullopt : std::optional(runSeparator(prog, clock->wallTime())));
  }

  // The speaker: the sound card when live, a WAV file when asked for.
  std::unique_ptr<SdlSpeaker> speaker;
  if (!options.headless) {
    std::string why;
    speaker = SdlSpeaker::open(why);
    if (!speaker) std::fprintf(stderr, "%s: no sound device (%s); the run goes on silent\n", prog.c_str(), why.c_str());
  }
  std::unique_ptr<WavRecorder> wav;
  if (options.soundWav) {
    std::string error;
    wav = WavRecorder::open(*options.soundWav, error);
    if (!wav) {
      std::fprintf(stderr, "%s: %s\n", prog.c_str(), error.c_str());
      return kUsageStatus;
    }
  }

  Machine machine(*clock, *host);
  machine.setPrinterPort(std::move(printerPort));
  if (speaker) machine.addSoundSink(speaker.get());
  if (wav) machine.addSoundSink(wav.get());
  if (options.timeLimit) machine.setTimeLimit(*options.timeLimit);
  if (!options.headless) {
    // A live house starts calm, its sensors at rest; a script or a stick moves them.
    for (int i = 0; i < 4; ++i) {
      if (const auto resting = wiring.resting[static_cast<std::size_t>(i)]) machine.setAxis(i, *resting);
    }
  }
  if (window) {
    machine.printer().addWatcher([window, &clock = *clock](std::uint8_t byte) { window->printed(byte, clock.now()); });
  }
  if (soundLog) machine.addSoundSink(soundLog.get());
  int status = 0;
  {
    std::unique_ptr<Program> program = make(machine);
    status = runOnMachine(*program, machine);
  }
  if (wav) {
    std::string error;
    if (!wav->finish(error)) {
      std::fprintf(stderr, "%s: %s\n", prog.c_str(), error.c_str());
      if (status == 0) status = 1;
    }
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
