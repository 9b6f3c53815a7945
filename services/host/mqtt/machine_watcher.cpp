#include "machine_watcher.h"

#include <stdexcept>

#include "events/grammar.h"
#include "files/screen_dumps.h"
#include "machine.h"
#include "mqtt_connection.h"

namespace homeport {

namespace {

// The phase and the states are read from the text cells at most this often in the
// program's time, so that what a program shows for that long is seen on any clock,
// headless too: reading a cell matches its glyph against the font.
constexpr Time kTextsEvery = 50 * kUnitsPerMilli;
// A line with no end is sent as it stands beyond this many bytes.
constexpr std::size_t kLongestLine = 4096;

// The characters of `length` cells from (row, column), as the screen reads them.
std::string cellsAt(const Screen& screen, int row, int column, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += screen.cellCharacter(row, column + static_cast<int>(i));
  return text;
}

}  // namespace

MachineWatcher::MachineWatcher(const PanelTopics& topics, const Wiring& wiring, bool printer, bool picture,
                               MqttConnection& connection)
    : wiring_(wiring), printer_(printer), picture_(picture), connection_(connection), pictureTopic_(topics.screen()) {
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
  firstState_ = watched_.size();
  for (const WiredState& state : wiring_.states) watch(topics.shown(state.level));
}

void MachineWatcher::show(std::size_t slot, std::string value) {
  Watched& w = watched_[slot];
  if (w.known && w.value == value) return;
  w.known = true;
  w.value = std::move(value);
  connection_.retain(w.topic, w.value);
}

void MachineWatcher::heard(const std::array<std::size_t, 4>& counts) {
  for (std::size_t a = 0; a < 4; ++a) {
    if (counts[a] == heard_[a]) continue;
    heard_[a] = counts[a];
    watched_[a].known = false;
  }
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
  const auto now = SteadyClock::now();
  if (picture_) {
    screen_ = &screen;
    if (pictureSeen_ != screen.generation()) {
      pictureSeen_ = screen.generation();
      pictureDirty_ = true;
    }
    if (pictureDirty_ && (!pictureSentAt_ || now - *pictureSentAt_ >= kPictureEvery)) sendPicture(screen);
  }
  // The lamps, the phase and the states mean something only in the program's own picture.
  if (screen.mode() != ScreenMode::medium) return;
  if (screenSeen_ != screen.generation()) {
    screenSeen_ = screen.generation();
    const auto& lamps = wiring_.lamps;
    for (std::size_t i = 0; i < lamps.size(); ++i) {
      const WiredLamp& l = lamps[i];
      if (l.x >= screen.width() || l.y >= screen.height()) continue;
      show(firstLamp_ + i, screen.pixel(l.x, l.y) == l.onColour ? "ON" : "OFF");
    }
    textsDirty_ = true;
  }
  const Time at = machine.clock().now();
  if (!textsDirty_ || (textsReadAt_ && at - *textsReadAt_ < kTextsEvery)) return;
  textsReadAt_ = at;
  textsDirty_ = false;
  readTexts(screen);
}

void MachineWatcher::readTexts(const Screen& screen) {
  try {
    if (wiring_.phase) {
      const WiredPhase& p = *wiring_.phase;
      const std::string banner = cellsAt(screen, p.bannerRow, p.bannerColumn, p.nightBanner.size());
      const bool wakingUp = !p.wakeUpBanner.empty() &&
                            cellsAt(screen, p.bannerRow, p.bannerColumn, p.wakeUpBanner.size()) == p.wakeUpBanner;
      std::string minutes;
      for (int c = p.minutesColumn; c <= screen.columns() && minutes.size() < 8; ++c) {
        const char ch = screen.cellCharacter(p.minutesRow, c);
        if (ch == '-' || (ch >= '0' && ch <= '9')) {
          minutes += ch;
        } else if (!minutes.empty() || ch != ' ') {
          break;
        }
      }
      show(phaseSlot_, banner == p.nightBanner ? "night" : wakingUp ? "wake-up" : "day");
      if (!minutes.empty() && minutes != "-") show(phaseSlot_ + 1, minutes);
    }
    for (std::size_t i = 0; i < wiring_.states.size(); ++i) {
      const WiredState& s = wiring_.states[i];
      bool shown = false;
      for (int row = s.row - s.rowsAbove; row <= s.row && !shown; ++row) {
        shown = row >= 1 && cellsAt(screen, row, s.column, s.text.size()) == s.text;
      }
      show(firstState_ + i, std::string(shown ? s.shown : s.otherwise));
    }
  } catch (const std::out_of_range&) {
    // A screen mode without those cells: the program has ended.
  }
}

void MachineWatcher::sendPicture(const Screen& screen) {
  pictureDirty_ = false;
  std::vector<Rgb> frame = screen.rgbFrame();
  // Most frames draw the same pixels again: only a picture that changed goes out.
  if (pictureSentAt_ && screen.width() == pictureWidth_ && frame == pictureSent_) return;
  try {
    connection_.retain(pictureTopic_, snapshotPng(screen));
  } catch (const DumpError&) {
    return;  // no memory for the picture; the next change tries again
  }
  pictureSentAt_ = SteadyClock::now();
  pictureWidth_ = screen.width();
  pictureSent_ = std::move(frame);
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
  // The last change always goes out, even one the program made as it ended.
  if (screen_ != nullptr && (pictureDirty_ || pictureSeen_ != screen_->generation())) sendPicture(*screen_);
}

}  // namespace homeport
