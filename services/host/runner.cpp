// runner: a program's main(). Reads the command line, builds the clock, the host and
// the machine, runs the program through its error course, and returns its status.
//
// Implemented features:
//   [x] --headless on the virtual clock, with a script of timed events
//   [x] --window (SDL2) and --terminal, chosen automatically when not given
//   [x] a script also drives a live run, in real seconds
//   [x] a recording played back live starts at its clock line, and its clock takes
//       the civil clock's steps from the recording's lines alone
//   [x] the sound card a sink of the machine's sound and the live clock's pace
//   [x] --time-limit, --help, clear usage errors (status 2)
//   [x] --console: commands from standard input or a named pipe, beside any script
//   [x] --colors, or the terminal's colours as its environment says
//   [x] every file the run writes checked before any is made or changed
//   [x] --printer pdf:FILE and cups:QUEUE through the paper's own port (paper/), told
//       the program's time at each input read for its minute of quiet; --paper; the
//       window's "Save as PDF" and the queue's state for its panel
//   [x] SIGPIPE and SIGXFSZ ignored: a printer pipe whose reader has gone, or a file at
//       its size limit, is a printer fault
//   [x] --mqtt: the house's broker beside the host, joined before any file is
//       touched, so that a wrong URL or refused credentials stop the run at once
//   [x] --mqtt-forget: the panel emptied off the broker, and no run
//   [x] --digest: the digest of the run's outputs on standard error at the very end
//   [x] a recording replayed by its own program, with the printer port its run had;
//       one cut short ends at its last line; --verify holds the replay against it
//   [x] --record: the run's inputs written as a script as it goes, live and headless;
//       a file that could not take the recording fails a run that had ended well
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "console/console_pipe.h"
#include "console/status_line.h"
#include "events/carry_out.h"
#include "events/command_queue.h"
#include "events/grammar.h"
#include "events/script_player.h"
#include "files/output_files.h"
#include "headless/headless_host.h"
#include "live/live_libraries.h"
#include "machine.h"
#include "options.h"
#include "paper/paper_port.h"
#include "printer/printer_destination.h"
#include "program.h"
#include "recording/recorder.h"
#include "recording/run_digest.h"
#include "sound/sound_log.h"
#include "sound/wav_writer.h"
#include "terminal/terminal_host.h"

namespace homeport {

namespace {

constexpr int kUsageStatus = 2;
constexpr int kDivergedStatus = 3;

// The parts of one run, made stage by stage and taken apart in the reverse order:
// the machine first, the script last.
struct Run {
  Run(std::string_view name, const Options& chosen, const Wiring& wired)
      : prog(name), options(chosen), wiring(wired), statusLine(name, wired) {}

  // A line on standard error, after the program's name.
  void tell(const std::string& text) const { std::fprintf(stderr, "%s: %s\n", prog.c_str(), text.c_str()); }
  // Tells why the run cannot go on; false, for the stage to return.
  bool refuse(const std::string& why) const {
    tell(why);
    return false;
  }

  const std::string prog;
  Options options;  // as given, with the printer port a recording's run had
  const Wiring& wiring;

  Script script;
  RecordedOutputs recorded;  // a recording's printed lines and last screen, from its comments
  ScriptPlayer player{Script{}};
  CommandQueue commands;
  std::unique_ptr<ConsolePipe> commandPipe;
  std::unique_ptr<BrokerLink> bridge;
  StatusLine statusLine;
  std::unique_ptr<Clock> clock;
  SystemClock* liveClock = nullptr;  // the same clock, in a live run
  std::unique_ptr<Host> host;
  std::unique_ptr<SoundLog> soundLog;
  std::unique_ptr<PrinterPort> printerPort;  // until the machine takes it
  PaperPort* paperPort = nullptr;            // the same port, when it makes pages
  // The queue's state for the window's panel, once the port is open.
  std::shared_ptr<std::function<std::string()>> queueWatch = std::make_shared<std::function<std::string()>>();
  std::unique_ptr<CardSpeaker> speaker;
  std::unique_ptr<WavWriter> wav;
  RunDigestCollector digest;  // attached for --digest, --verify and --record
  std::unique_ptr<Recorder> recorder;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<EventSource> paperClock;  // after the machine: it reads the machine's port
};

// A malformed script stops the run before anything else is looked at.
bool readScript(Run& run) {
  if (!run.options.script) return true;
  try {
    run.script = loadScript(*run.options.script);
  } catch (const ScriptError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return false;
  }
  return true;
}

// A recording is replayed by the program that made it, with the printer port its run
// had; one cut short (its run killed) has no digest line and ends at its last line.
bool readRecording(Run& run) {
  const std::optional<RecordingHeader>& header = run.script.recording;
  const std::string file = run.options.script.value_or("");
  if (header && header->program != run.prog) {
    return run.refuse(file + " is a recording of " + header->program + ": replay it with " + header->program);
  }
  if (run.options.verify && !run.script.digest) {
    return run.refuse(header ? file + " has no digest line, as its run was cut short: there is nothing to verify "
                                      "its replay against"
                             : file + " is no recording (it has no digest line): --verify checks a recording's replay");
  }
  if (header || run.options.verify) {
    // What the recording's comments say it printed and showed, read once for the
    // replay's end and its check.
    std::ifstream in(file, std::ios::binary);
    run.recorded =
        readRecordedOutputs(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  }
  if (!header) return true;
  if (run.options.printer && (*run.options.printer == "none") != header->noPrinter) {
    return run.refuse(header->noPrinter
                          ? file + " is a recording of a run without a printer port: leave out --printer " +
                                *run.options.printer + ", its replay has none either"
                          : file + " is a recording of a run with a printer port: its replay needs one, "
                                   "not --printer none");
  }
  if (header->noPrinter) run.options.printer = "none";
  if (!run.script.digest) {
    // It ends once its last line has come and its last printed line has printed again.
    ScriptEvent end{0, header->line, event::End{}};
    for (const ScriptEvent& e : run.script.events) {
      end.time = std::max(end.time, e.time);
      end.line = e.line;
    }
    if (const auto printed = run.recorded.lastPrintedAt) end.time = std::max(end.time, *printed + 1);
    run.script.events.push_back(end);
    run.tell(file + " has no digest line, as its run was cut short: it is replayed up to its last line, line " +
             std::to_string(end.line));
  }
  return true;
}

// Every file the run will write, checked before any of them is made or changed: the
// sound log, the WAV, the printer and the folders of the script's dumps.
bool checkOutputs(const Run& run) {
  struct Output {
    const char* what;
    const std::optional<std::string>& path;
  };
  for (const Output& o : {Output{"sound log", run.options.soundLog}, Output{"WAV file", run.options.soundWav}}) {
    if (!o.path) continue;
    if (const auto why = outputFileProblem(*o.path, OutputKind::stream)) {
      return run.refuse(std::string(o.what) + " " + *o.path + ": " + *why);
    }
  }
  // A recording is never written after what a file holds: it would not replay.
  if (const auto& record = run.options.record) {
    if (const auto why = outputFileProblem(*record, OutputKind::fresh))
      return run.refuse("recording " + *record + ": " + *why);
  }
  if (std::string why = checkPrinterDestination(run.options.printer); !why.empty()) return run.refuse(why);
  for (const ScriptEvent& e : run.script.events) {
    const std::string* path = nullptr;
    if (const auto* snap = std::get_if<event::Snapshot>(&e.action)) path = &snap->path;
    if (const auto* text = std::get_if<event::ScreenText>(&e.action)) path = &text->path;
    if (!path) continue;
    if (const auto why = outputFileProblem(*path, OutputKind::replaced)) {
      return run.refuse("script line " + std::to_string(e.line) + ": cannot write " + *path + ": " + *why);
    }
  }
  return true;
}

// The script's player, and console commands from a pipe, read on a thread of their
// own from the start.
bool openCommandSources(Run& run) {
  run.player = ScriptPlayer(run.script);
  run.commands.setWiring(run.wiring);
  if (!run.options.console) return true;
  std::string error;
  run.commandPipe = ConsolePipe::open(*run.options.console, run.commands, error);
  return run.commandPipe || run.refuse(error);
}

// The --mqtt settings with the broker's password, when one is given for a user;
// false, with the reason in `error`, when the password cannot be read.
bool brokerSettings(const Options& options, MqttSettings& settings, std::string& error) {
  settings = *options.mqtt;
  if (!readPassword(options.mqttPasswordFile, settings.password, error)) return false;
  if (settings.broker.user.empty()) settings.password.reset();  // a password alone names no one
  return true;
}

// The house's broker, joined before any file is touched, so that a wrong URL or
// refused credentials stop the run at once.
bool openBridge(Run& run) {
  if (!run.options.mqtt) return true;
  MqttSettings settings;
  std::string error;
  if (!brokerSettings(run.options, settings, error)) return run.refuse(error);
  const MqttLibrary* mqtt = mqttLibrary("the MQTT bridge", error);
  if (!mqtt) return run.refuse(error);
  const bool hasPrinter = !(run.options.printer && *run.options.printer == "none");
  run.bridge = mqtt->startBridge(settings, {run.prog, HOMEPORT_VERSION, run.wiring, hasPrinter}, error,
                                 [&run](const std::string& text) { run.tell(text); });
  if (!run.bridge) return run.refuse(error);
  BrokerLink* bridge = run.bridge.get();
  run.statusLine.addField([bridge](Machine&) { return bridge->statusText(); }, StatusLine::Need::middle);
  return true;
}

// --mqtt-forget: the panel's configs and retained topics emptied on the broker; the
// program never runs.
int forgetOnBroker(const std::string& prog, const Options& options, const Wiring& wiring) {
  MqttSettings settings;
  std::string error;
  const MqttLibrary* mqtt = nullptr;
  if (!brokerSettings(options, settings, error) || !(mqtt = mqttLibrary("--mqtt-forget", error))) {
    std::fprintf(stderr, "%s: %s\n", prog.c_str(), error.c_str());
    return kUsageStatus;
  }
  if (settings.id.empty()) settings.id = prog;
  Forgotten forgotten;
  if (!mqtt->forgetPanel(settings, {prog, HOMEPORT_VERSION, wiring, true}, forgotten, error)) {
    std::fprintf(stderr, "%s: --mqtt-forget: %s\n", prog.c_str(), error.c_str());
    return kUsageStatus;
  }
  std::printf("%s: %s forgotten: %zu Home Assistant configs and %zu retained topics emptied\n", prog.c_str(),
              settings.base().c_str(), forgotten.configs, forgotten.topics);
  if (forgotten.panelOnline) {
    std::fprintf(stderr, "%s: %s said it was online: a panel that still runs announces itself again\n", prog.c_str(),
                 settings.base().c_str());
  }
  return 0;
}

// A window; else the terminal, when it is asked for or when no window can open and
// none was asked for.
std::unique_ptr<Host> makeLiveHost(Run& run) {
  const Options& options = run.options;
  ScriptPlayer* player = options.script ? &run.player : nullptr;
  if (options.display != Display::terminal) {
    std::function<std::string()> attached;
    if (BrokerLink* bridge = run.bridge.get()) attached = [bridge] { return bridge->statusText(); };
    std::string reason;
    PanelSetup panel;
    panel.program = run.prog;
    panel.wiring = run.wiring;
    panel.printerDestination = printerDestinationText(options.printer);
    panel.attached = std::move(attached);
    panel.printerQueue = [watch = run.queueWatch] { return *watch ? (*watch)() : std::string(); };
    panel.savePaper = [paper = options.paper](const std::vector<std::string>& lines, const std::string& path) {
      std::string error;
      const PaperLibrary* pages = paperLibrary("Save as PDF", error);
      return pages && pages->savePagesAsPdf(lines, path, paper, error) ? std::string() : error;
    };
    const SdlLibrary* sdl = sdlLibrary("the window", reason);
    if (sdl) {
      auto window = sdl->openWindow(std::move(panel), player, reason);
      if (window) return window;
      reason = "cannot open a window: " + reason;
    }
    if (options.display == Display::window) {
      run.refuse(reason);
      return nullptr;
    }
    // Asked for by no option, the window is only the first choice: without its
    // library the terminal serves, and says why.
    if (!sdl) run.tell(reason + "; the terminal serves instead");
  }
  if (const std::string why = terminalRefusal(std::getenv("TERM")); !options.colours && !why.empty()) {
    run.refuse(why);
    return nullptr;
  }
  TerminalSettings settings;
  settings.player = player;
  settings.title = run.prog;
  settings.wiring = run.wiring;
  settings.status = &run.statusLine;
  settings.colours = options.colours.value_or(colourDepthOf(std::getenv("COLORTERM"), std::getenv("TERM")));
  settings.keysFromTerminal = options.console == "-";
  return std::make_unique<TerminalHost>(settings);
}

// The clock and the host: the virtual clock headless, else the wall and a live host.
bool makeHost(Run& run) {
  if (run.options.headless) {
    run.clock = std::make_unique<VirtualClock>(run.script.start.value_or(localWallTimeNow()));
    run.host = std::make_unique<HeadlessHost>(run.player);
  } else {
    // A recording played back live starts at its own clock line and takes the civil
    // clock's steps from its lines alone, so that it reads the times it was made with.
    const bool recording = run.script.recording.has_value();
    auto clock = std::make_unique<SystemClock>(recording ? run.script.start : std::nullopt);
    clock->noticeSteps(!recording);
    run.liveClock = clock.get();
    run.clock = std::move(clock);
    run.host = makeLiveHost(run);
    if (!run.host) return false;
  }
  if (run.commandPipe) {
    run.host->addSource(run.commands);
    // Where the picture is on standard output, a page of show or help waits with
    // the other messages until the terminal is given back.
    if (run.host->drawsOnStandardOutput()) {
      run.commands.onReply([](const std::string& origin, const ConsoleReply& reply) {
        if (reply.fault) std::fprintf(stderr, "%s: %s\n", origin.c_str(), reply.message.c_str());
        for (const std::string& line : reply.page) std::fprintf(stderr, "%s\n", line.c_str());
      });
    }
  }
  return true;
}

bool openSoundLog(Run& run) {
  if (!run.options.soundLog) return true;
  std::string error;
  run.soundLog = SoundLog::open(*run.options.soundLog, error);
  return run.soundLog || run.refuse(error);
}

// The program's time at each input read, for a port that closes its part-page after
// a minute with nothing printed.
class PaperClock final : public EventSource {
 public:
  explicit PaperClock(PaperPort& port) : port_(port) {}
  void deliverDue(Machine& machine) override { port_.clockAt(machine.clock().now()); }

 private:
  PaperPort& port_;
};

// pdf:FILE and cups:QUEUE: the pages' own port; a queue's refused pages are kept in
// the default printer file's folder.
bool openPaperPrinter(Run& run, Stalls stalls) {
  PaperSetup setup;
  setup.destination = *run.options.printer;
  setup.paper = run.options.paper;
  setup.program = run.prog;
  setup.stalls = stalls;
  const std::string defaultFile = defaultPrinterFile();
  setup.keptFolder = defaultFile.empty() ? std::string(".") : std::filesystem::path(defaultFile).parent_path().string();
  setup.tell = [&run](const std::string& text) { run.tell(text); };
  std::string error;
  const PaperLibrary* pages =
      paperLibrary(setup.destination.starts_with(kCupsPrefix) ? "the CUPS printer" : "the PDF printer", error);
  std::unique_ptr<PaperPort> port = pages ? pages->openPaperPort(setup, error) : nullptr;
  if (!port) return run.refuse(error);
  run.paperPort = port.get();
  if (auto watch = port->queueWatch()) *run.queueWatch = std::move(watch);
  run.printerPort = std::move(port);
  return true;
}

// The printer's destination; without one, the default file, which a live run's
// lines reach after a heading.
bool openPrinter(Run& run) {
  const Stalls stalls = run.options.headless ? Stalls::waitInRealTime : Stalls::answerBusy;
  if (run.options.printer && makesPages(*run.options.printer)) return openPaperPrinter(run, stalls);
  if (!run.options.printer) {
    run.printerPort = firstUseDefaultPort(
        run.prog, stalls,
        run.options.headless ? std::nullopt : std::optional(runSeparator(run.prog, run.clock->wallTime())));
    return true;
  }
  std::string error, notice;
  run.printerPort = openPrinterPort(run.options.printer, error, notice, run.prog, stalls);
  return error.empty() || run.refuse(error);
}

// The speaker: the sound card when live, its volume in the host's keys; a WAV file
// when asked for.
bool openSound(Run& run) {
  if (SystemClock* live = run.liveClock) {
    std::string why;
    const SdlLibrary* sdl = sdlLibrary("the sound", why);
    if (sdl) run.speaker = sdl->openSoundCard([live] { return live->monotonicNow(); }, run.options.volume, why);
    if (run.speaker) {
      // The program's time stays its own; only its sleeps wait for the card.
      live->setPace(run.speaker.get());
      run.host->setVolumeKnob(run.speaker.get());
    } else {
      run.tell((sdl ? "no sound device (" + why + ")" : why) + "; the run goes on silent");
    }
  }
  if (!run.options.soundWav) return true;
  std::string error;
  run.wav = WavWriter::open(*run.options.soundWav, run.options.volume, error);
  return run.wav || run.refuse(error);
}

// The recording's file, the first output opened, so that a FIFO with no reader is
// refused before any other file is made.
bool openRecording(Run& run) {
  if (!run.options.record) return true;
  std::string error;
  run.recorder = Recorder::open(*run.options.record, error);
  return run.recorder || run.refuse(error);
}

// The recording hears the run from before its first command (the resting sensors
// below), and the printer's port answers through it.
void startRecording(Run& run, Machine& machine) {
  Recorder& recorder = *run.recorder;
  recorder.writeHeader(run.prog, HOMEPORT_VERSION, run.printerPort == nullptr, run.clock->wallTime());
  machine.setCommandListener(&recorder);
  if (run.liveClock) run.liveClock->setListener(&recorder);
  if (run.printerPort) run.printerPort = recorder.watchPrinter(std::move(run.printerPort), *run.clock);
  run.digest.onPrinterLine([&recorder, &machine](std::uint64_t n, std::string_view line) {
    recorder.printerLine(n, line, machine.clock().now());
  });
}

void wireMachine(Run& run) {
  run.machine = std::make_unique<Machine>(*run.clock, *run.host);
  Machine& machine = *run.machine;
  if (run.recorder) startRecording(run, machine);
  machine.setPrinterPort(std::move(run.printerPort));
  if (run.speaker) machine.addSoundSink(run.speaker.get());
  if (run.wav) machine.addSoundSink(run.wav.get());
  if (run.options.timeLimit) machine.setTimeLimit(*run.options.timeLimit);
  if (run.options.digest || run.options.verify || run.options.record) run.digest.attach(machine);
  if (!run.options.headless) {
    // A live house starts calm, its sensors at rest; a script or a stick moves them.
    for (int i = 0; i < 4; ++i) {
      if (const auto resting = run.wiring.resting[static_cast<std::size_t>(i)]) {
        carryOut(event::SetAxis{i, *resting}, 0, machine);
      }
    }
  }
  if (run.bridge) run.bridge->attach(*run.host, machine);
  if (run.paperPort) {
    run.paperClock = std::make_unique<PaperClock>(*run.paperPort);
    run.host->addSource(*run.paperClock);
  }
  run.host->attach(machine);
  if (run.soundLog) machine.addSoundSink(run.soundLog.get());
}

// For the benchmark: how the card kept in step with the machine.
void tellCardFigures(CardSpeaker& card) {
  const CardTimeline::Figures f = card.figures();
  std::fprintf(stderr,
               "sound card: %d parts; start to first sample rendered %.1f ms on average, %.1f ms at most; "
               "card time of a part's first sample less its start %.1f ms for the first part, %.1f ms for the "
               "last (drift %.1f ms); the card plays %.1f samples a second\n",
               f.parts, f.meanLatencyMs, f.latestLatencyMs, f.firstLeadMs, f.lastLeadMs, f.lastLeadMs - f.firstLeadMs,
               f.cardRate);
}

// What is left once the program has ended with `status`; a file that could not be
// written whole fails a run that had ended well.
int finishRun(Run& run, int status) {
  // The lines still to go are sent and the panel says it is gone; Home Assistant
  // keeps the device, unavailable, until --mqtt-forget.
  if (run.bridge) run.bridge->finish(BrokerLink::kFinishWait);
  if (run.wav) {
    std::string error, notice;
    if (!run.wav->finish(error, notice)) {
      run.tell(error);
      if (status == 0) status = 1;
    }
    if (!notice.empty()) run.tell(notice);
  }
  if (run.speaker && std::getenv("HOMEPORT_STATS") != nullptr) tellCardFigures(*run.speaker);
  if (run.soundLog && run.soundLog->writeError()) {
    run.tell(*run.soundLog->writeError());
    if (status == 0) status = 1;
  }
  const int programStatus = status;
  try {
    run.host->programEnded(*run.machine, status);
  } catch (const ProgramExit& exit) {
    // A dump that fails after the end still fails the run.
    if (status == 0) status = exit.status;
  }
  if (Recorder* recorder = run.recorder.get()) {
    recorder->finish(run.machine->screen(), run.machine->clock().now(), programStatus,
                     run.digest.finish(*run.machine, status));
    if (recorder->failure()) {
      run.tell(*recorder->failure());
      if (status == 0) status = 1;
    }
  }
  return status;
}

// --digest and --verify, once the status is final: the digest line on standard error,
// and the replay of a recording held against the digest and comments it ends with.
int reportDigest(Run& run, int status) {
  if (!run.options.digest && !run.options.verify) return status;
  const RunDigest digest = run.digest.finish(*run.machine, status);
  if (run.options.digest) std::fprintf(stderr, "%s\n", digestText(digest).c_str());
  if (!run.options.verify) return status;
  const RecordedOutputs& recorded = run.recorded;
  const auto difference = firstDifference(*run.script.digest, digest, recorded.printerLines, run.digest.printerLines(),
                                          recorded.screenRows, recordedScreenRows(run.machine->screen()));
  if (difference) {
    run.tell("replay diverged: " + *difference);
    return kDivergedStatus;
  }
  run.tell("replay verified");
  return 0;
}

}  // namespace

int runProgram(std::string_view name, std::string_view purpose, int argc, char** argv, const ProgramFactory& make,
               const Wiring& wiring) {
  // A printer pipe whose reader has gone, or a file grown to the size limit
  // (ulimit -f), must not kill the run: the write fails instead, and the printer
  // takes its fault course.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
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
  if (options.mqtt && options.mqttForget) return forgetOnBroker(prog, options, wiring);

  Run run(name, options, wiring);
  // Each stage says why it refuses the run. They go in this order so that a refused
  // run has touched as little as it can: nothing is opened before every output is
  // checked, the broker is met before any file is made.
  const bool ready = readScript(run) && readRecording(run) && checkOutputs(run) && openCommandSources(run) &&
                     openBridge(run) && makeHost(run) && openRecording(run) && openSoundLog(run) && openPrinter(run) &&
                     openSound(run);
  if (!ready) return kUsageStatus;
  wireMachine(run);
  int status = 0;
  {
    const std::unique_ptr<Program> program = make(*run.machine);
    status = runOnMachine(*program, *run.machine);
  }
  return reportDigest(run, finishRun(run, status));
}

}  // namespace homeport
