// live_libraries: the hosts that need the desktop's libraries, opened only when a run
// needs them. A headless run is most of what the suite's tests, fuzz replays and
// scripted users do, and binding SDL2, its X and sound libraries and libmosquitto
// cost each of them more than the run itself; so the window, the sound card and the
// game controllers live in homeport-sdl.so, the MQTT bridge in homeport-mqtt.so, the
// printer's PDF pages and CUPS queues in homeport-paper.so, all in lib/homeport/
// beside bin/, and the programs link only libpng and the C++ runtime.
//
// A library's code uses the program's own services (the machine, the console, the
// events): the programs export their symbols, and a library links none of ours.
//
// Implemented features:
//   [x] each library opened once, at the first run stage that needs it, and never
//       closed (what it made lives until the program ends)
//   [x] a library or one of its own libraries missing: a sentence that names what
//       needs it and the Debian package that brings it ("the window needs
//       libSDL2-2.0.so.0: apt install libsdl2-2.0-0")
//   [x] HOMEPORT_LIBRARY_DIR: another folder for the libraries (a build's, a test's)
//   [x] a library of another build refused by its interface's number
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "host.h"
#include "mqtt/forgotten.h"
#include "mqtt/mqtt_settings.h"
#include "paper/paper_port.h"
#include "program.h"
#include "sound.h"
#include "sound/card_timeline.h"
#include "sound/volume_knob.h"
#include "timing.h"
#include "window/panel_setup.h"

namespace homeport {

class Machine;
class ScriptPlayer;

// Changed whenever a table below or a type it names changes shape, so that a program
// never calls into a library built from other sources.
inline constexpr int kLiveInterface = 1;

// The speaker on the sound card: a sink of the machine's sound, the live clock's pace
// while it sounds, and the volume the hosts' keys turn.
class CardSpeaker : public SoundSink, public ClockPace, public VolumeKnob {
 public:
  // How the card kept in step with the machine, for the benchmark.
  virtual CardTimeline::Figures figures() = 0;
};

// What the MQTT bridge reports of: the program's name and version, and its wiring.
struct BridgeSubject {
  std::string program;
  std::string version;
  Wiring wiring;
  bool printer = true;  // whether the machine has a printer port
};

// The run's link to the house's broker, beside any host.
class BrokerLink : public EventSource {
 public:
  // How long the end waits for the printed lines still to go.
  static constexpr std::chrono::seconds kFinishWait{3};
  // Puts the link beside the host's own events, and listens to the printer.
  virtual void attach(Host& host, Machine& machine) = 0;
  // A few words for a status line or a panel: "mqtt: connected", ...
  virtual std::string statusText() const = 0;
  // The program has ended: the lines still to go sent, waiting at most `most`, and
  // the panel said to be offline.
  virtual void finish(std::chrono::milliseconds most) = 0;
};

// homeport-sdl.so: the window, the sound card and the game controllers.
struct SdlLibrary {
  int interface;
  // The window, or nullptr with the reason (no display); `player`, if given, delivers
  // a script's events as their seconds come.
  std::unique_ptr<Host> (*openWindow)(PanelSetup setup, ScriptPlayer* player, std::string& reason);
  // The speaker, its requests timed by `monotonic`; nullptr with the reason when
  // there is no sound device.
  std::unique_ptr<CardSpeaker> (*openSoundCard)(std::function<Time()> monotonic, int volume, std::string& error);
};

// homeport-mqtt.so: the bridge to the house's broker.
struct MqttLibrary {
  int interface;
  // Joined, or nullptr with the reason when the settings can never work; a broker
  // that is not there is only told through `notice`, and the link keeps trying.
  std::unique_ptr<BrokerLink> (*startBridge)(const MqttSettings& settings, const BridgeSubject& subject,
                                             std::string& error, std::function<void(const std::string&)> notice);
  // --mqtt-forget: every config the panel of `subject` could announce, and all it
  // keeps retained, emptied. False with the reason when the broker cannot be reached
  // or refuses the panel.
  bool (*forgetPanel)(const MqttSettings& settings, const BridgeSubject& subject, Forgotten& forgotten,
                      std::string& error);
};

// homeport-paper.so: the printer's pages as a PDF and on a CUPS queue (cairo,
// fontconfig, libcups).
struct PaperLibrary {
  int interface;
  std::unique_ptr<PaperPort> (*openPaperPort)(const PaperSetup& setup, std::string& error);
  bool (*savePagesAsPdf)(const std::vector<std::string>& lines, const std::string& path, const Paper& paper,
                         std::string& error);
};

// The library, opened at the first call; nullptr with the sentence that says why it
// cannot be had, naming `need` ("the window", "the sound").
const SdlLibrary* sdlLibrary(std::string_view need, std::string& why);
const MqttLibrary* mqttLibrary(std::string_view need, std::string& why);
const PaperLibrary* paperLibrary(std::string_view need, std::string& why);

// The sentence for a library that dlopen could not open with `error` (its own text),
// for `need`: a missing library of the system named with its Debian package.
std::string missingLibraryText(std::string_view need, std::string_view library, std::string_view error);

}  // namespace homeport
