#include "machine_watcher.h"

#include <stdexcept>

#include "events/grammar.h"
#include "machine.h"
#include "mqtt_connection.h"

namespace homeport {

namespace {

// The phase is read from the text cells at most this often: reading a cell matches
// its glyph against the font.
constexpr auto kPhaseEvery = std::chrono::milliseconds(50);
// A line with no end is sent as it stands beyond this many bytes.
constexpr std::size_t kLongestLine = 4096;

}  // namespace

MachineWatcher::MachineWatcher(const PanelTopics& topics, const Wiring& wiring, bool printer,
                               MqttConnection& connection)
    : wiring_(wiring), printer_(printer), connection_(connection) {
  auto watch = [this](std::string topic) {
    Watched w;
    w.topic = std::move(topic);
    watched_.push_back(std::move(w));
  };
  for (int a = 0; a < 4; ++a) watch(topics.axis(a));
  for (int b = 0; b < 4; ++b) watch(topics.button(static_cast<Button>(b)));
  if (printer_) watch(topics.printerState());
  firstLamp_ = watched_.size();
  for (const WiredLamp& lamp : wiring_.lamps) watch(topics.lamp(snakeCase(lamp.name)));
  if (wiring_.phase) {
    phaseSlot_ = watched_.size();
    watch(topics.phase());
    watch(topics.minutesLeft());
  }
}

void MachineWatcher::show(std::size_t slot, std::string value) {
  Watched& w = watched_[slot];
  if (w.known && w.value == value) return;
  w.known = true;
  w.value = std::move(value);
  connection_.retain(w.topic, w.value);
}

void MachineWatcher::observe(Machine& machine) {
  GamePort& port = machine.gamePort();
  for (int a = 0; a < 4; ++a) {
    const auto v = port.sensor(a);
    show(static_cast<std::size_t>(a), v ? std::to_string(*v) : std::string("none"));
  }
  for (int n = 0; n < 4; ++n)
    show(static_cast<std::size_t>(4 + n), port.buttonDown(static_cast<Button>(n)) ? "down" : "up");
  if (printer_) show(8, std::string(printerStateName(machine.printerState())));

  const Screen& screen = machine.screen();
  // The lamps and the phase mean something only in the program's own picture.
  if (screen.mode() != ScreenMode::medium) return;
  if (screenSeen_ != screen.generation()) {
    screenSeen_ = screen.generation();
    const auto& lamps = wiring_.lamps;
    for (std::size_t i = 0; i < lamps.size(); ++i) {
      const WiredLamp& l = lamps[i];
      if (l.x >= screen.width() || l.y >= screen.height()) continue;
      show(firstLamp_ + i, screen.pixel(l.x, l.y) == l.onColour ? "ON" : "OFF");
    }
    phaseDirty_ = true;
  }
  const auto now = SteadyClock::now();
  if (!wiring_.phase || !phaseDirty_ || now - phaseReadAt_ < kPhaseEvery) return;
  phaseReadAt_ = now;
  phaseDirty_ = false;
  readPhase(screen);
}

void MachineWatcher::readPhase(const Screen& screen) {
  const WiredPhase& p = *wiring_.phase;
  try {
    std::string banner;
    for (std::size_t i = 0; i < p.nightBanner.size(); ++i) {
      banner += screen.cellCharacter(p.bannerRow, p.bannerColumn + static_cast<int>(i));
    }
    std::string minutes;
    for (int c = p.minutesColumn; c <= screen.columns() && minutes.size() < 8; ++c) {
      const char ch = screen.cellCharacter(p.minutesRow, c);
      if (ch == '-' || (ch >= '0' && ch <= '9')) {
        minutes += ch;
      } else if (!minutes.empty() || ch != ' ') {
        break;
      }
    }
    show(phaseSlot_, banner == p.nightBanner ? "night" : "day");
    if (!minutes.empty() && minutes != "-") show(phaseSlot_ + 1, minutes);
  } catch (const std::out_of_range&) {
    // A screen mode without those cells: the program has ended.
  }
}

void MachineWatcher::printerByte(std::uint8_t byte) {
  if (byte != '\n' && lineSoFar_.size() < kLongestLine) {
    lineSoFar_ += static_cast<char>(byte);
    return;
  }
  if (byte != '\n') lineSoFar_ += static_cast<char>(byte);
  if (!lineSoFar_.empty() && lineSoFar_.back() == '\r') lineSoFar_.pop_back();
  connection_.sendLine(std::move(lineSoFar_));
  lineSoFar_.clear();
}

void MachineWatcher::finish() {
  if (!lineSoFar_.empty()) printerByte('\n');
}

}  // namespace homeport
