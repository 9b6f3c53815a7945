// machine_watcher: what the house sees of the panel. At each input read it looks at
// the machine as the program left it — the sensors and buttons as the game port
// reads them, the printer's state, and in the program's own picture its lamps and
// the phase of its day — and hands each one that changed to the connection as a
// retained topic; it cuts the printer's bytes into lines for P/ID/printer.
//
// Implemented features:
//   [x] retained, on change: P/ID/axis/N (0-255 or none), P/ID/button/B (down/up),
//       P/ID/printer/state, P/ID/lamp/<name> (ON/OFF), P/ID/phase (day/night) and
//       P/ID/phase/minutes_left
//   [x] the lamps and the phase read only in the program's own screen mode, the
//       lamps once a frame, the phase's text cells at most every 50 ms
//   [x] every printed line without its CR LF; a line with no end sent as it stands
//       beyond 4,096 bytes, and at the end of the run
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "program.h"
#include "topics.h"

namespace homeport {

class Machine;
class MqttConnection;
class Screen;

class MachineWatcher {
 public:
  // `printer`: whether the machine has a printer port to report the state of.
  MachineWatcher(const PanelTopics& topics, const Wiring& wiring, bool printer, MqttConnection& connection);

  // The machine's thread, at each input read.
  void observe(Machine& machine);
  // Each byte the printer takes.
  void printerByte(std::uint8_t byte);
  // The program has ended: a line left without its end goes as it stands.
  void finish();

 private:
  using SteadyClock = std::chrono::steady_clock;
  struct Watched {
    std::string topic;
    std::string value;  // as last published
    bool known = false;
  };

  void show(std::size_t slot, std::string value);
  void readPhase(const Screen& screen);

  Wiring wiring_;
  bool printer_;
  MqttConnection& connection_;
  std::vector<Watched> watched_;  // axes 0-3, buttons 4-7, the printer's state, lamps, phase
  std::size_t firstLamp_ = 0;
  std::size_t phaseSlot_ = 0;
  bool phaseDirty_ = false;
  std::string lineSoFar_;
  std::optional<std::uint64_t> screenSeen_;
  SteadyClock::time_point phaseReadAt_{};
};

}  // namespace homeport
