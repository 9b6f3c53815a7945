// machine_watcher: what the house sees of the panel. At each input read it looks at
// the machine as the program left it — the sensors and buttons as the game port
// reads them, the printer's state, in the program's own picture its lamps, the phase
// of its day and the states it shows in words, and the picture itself — and hands
// each one that changed to the connection as a retained topic; it cuts the printer's
// bytes into lines for P/ID/printer.
//
// Implemented features:
//   [x] retained, on change: P/ID/axis/N (0-255 or none), P/ID/button/B (down/up),
//       P/ID/printer/state, P/ID/lamp/<name> (ON/OFF), P/ID/phase (day/night, and
//       wake-up while the program shows its wake-up banner), P/ID/phase/minutes_left,
//       a program's states in words (P/ID/cat in/out, P/ID/freeze_alarm ON/OFF)
//   [x] the lamps, the phase and the states read only in the program's own screen
//       mode, the lamps once a frame, the text cells at most every 50 ms of the
//       program's time
//   [x] P/ID/screen: the frame as the PNG a snapshot writes, retained, when its
//       pixels change, at most every 500 ms; a change within that time goes out once
//       it is over, and at the end of the run
//   [x] an axis heard from the broker sent again even when its value stays, for a
//       house that takes a sensor not sent for a while as stale
//   [x] every printed line without its CR LF; a line with no end sent as it stands
//       beyond 4,096 bytes, and at the end of the run
//   [ ] a picture changed within the last 500 ms of a program that reads no input
//       meanwhile waits for its next input read
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "program.h"
#include "screen.h"
#include "topics.h"

namespace homeport {

class Machine;
class MqttConnection;

class MachineWatcher {
 public:
  // The picture goes out at most this often.
  static constexpr auto kPictureEvery = std::chrono::milliseconds(500);

  // `printer`: whether the machine has a printer port to report the state of;
  // `picture`: whether the picture goes out.
  MachineWatcher(const PanelTopics& topics, const Wiring& wiring, bool printer, bool picture,
                 MqttConnection& connection);

  // The machine's thread, at each input read.
  void observe(Machine& machine);
  // Each axis whose count of messages heard from the broker has grown since the last
  // call is sent again at the next observe, its value changed or not.
  void heard(const std::array<std::size_t, 4>& counts);
  // Each byte the printer takes.
  void printerByte(std::uint8_t byte);
  // The program has ended: a line left without its end goes as it stands, and a
  // picture held back by the rate goes out.
  void finish();

 private:
  using SteadyClock = std::chrono::steady_clock;
  struct Watched {
    std::string topic;
    std::string value;  // as last published
    bool known = false;
  };

  void show(std::size_t slot, std::string value);
  void readTexts(const Screen& screen);
  void sendPicture(const Screen& screen);

  Wiring wiring_;
  bool printer_;
  bool picture_;
  MqttConnection& connection_;
  std::vector<Watched> watched_;  // axes 0-3, buttons 4-7, the printer's state, lamps, phase, states
  std::size_t firstLamp_ = 0;
  std::size_t phaseSlot_ = 0;
  std::size_t firstState_ = 0;
  bool textsDirty_ = false;
  std::string lineSoFar_;
  std::optional<std::uint64_t> screenSeen_;
  std::optional<Time> textsReadAt_;  // the machine's time
  std::array<std::size_t, 4> heard_{};

  std::string pictureTopic_;
  const Screen* screen_ = nullptr;  // the machine's, from the first observe on
  std::optional<std::uint64_t> pictureSeen_;
  bool pictureDirty_ = false;
  std::optional<SteadyClock::time_point> pictureSentAt_;
  int pictureWidth_ = 0;
  std::vector<Rgb> pictureSent_;
};

}  // namespace homeport
