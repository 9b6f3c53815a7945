/*
 * Draws four axis sliders and four buttons and turns mouse and controller input into settings of
 * the machine's game port. place() computes the rectangles that both mouseEvent() and draw() use,
 * so it must run before either. Axis input goes through setAxis(), except the connect box, and
 * button input through updateButton(), which merges its sources. Changes set dirty_, and
 * needsDrawing() also compares the port with the state last drawn, until draw() resets both.
 * Labels are turned into code page bytes once, so one byte is one glyph of the painter's texture.
 */
#include "sensor_panel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "font.h"
#include "machine.h"
#include "pc_keys.h"

namespace homeport {

namespace {

constexpr SDL_Color kPanel{0x1c, 0x20, 0x28, 0xff};
constexpr SDL_Color kText{0xd8, 0xdc, 0xe4, 0xff};
constexpr SDL_Color kDim{0x80, 0x88, 0x98, 0xff};
constexpr SDL_Color kHeading{0x55, 0xff, 0xff, 0xff};  // the adapter's light cyan
constexpr SDL_Color kTrack{0x34, 0x3a, 0x46, 0xff};
constexpr SDL_Color kHover{0x48, 0x50, 0x60, 0xff};
constexpr SDL_Color kHoverBlock{0x24, 0x29, 0x33, 0xff};
constexpr SDL_Color kFillOn{0x00, 0xaa, 0xaa, 0xff};   // cyan
constexpr SDL_Color kKnob{0xff, 0xff, 0xff, 0xff};
constexpr SDL_Color kLit{0xff, 0xff, 0x55, 0xff};      // yellow
constexpr SDL_Color kDark{0x10, 0x10, 0x10, 0xff};
constexpr SDL_Color kNotice{0xff, 0x55, 0x55, 0xff};   // light red

// Indexed by the number of a Button, as the loops below cast it.
constexpr std::array<const char*, 4> kButtonNames{"A1", "A2", "B1", "B2"};

// The right and bottom edges are outside, so of two touching rectangles only one claims a point.
bool inside(const SDL_Rect& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// Words of `text` in lines of at most `width` characters; a longer word is cut.
std::vector<std::string> wrap(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  // A start equal to the size gives one last empty word, which adds nothing. Empty text therefore
  // gives no lines.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(" \n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string word(text.substr(start, end - start));
    // The line begun so far goes out first to keep the order. At width 5 a word of 12 characters
    // gives two full lines, and its last 2 characters begin the next. The width must be at least
    // 1, or the word would never get shorter.
    while (word.size() > width) {
      if (!line.empty()) lines.push_back(std::exchange(line, {}));
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (!word.empty()) {
      // The 1 is the joining space: at width 10, "drag a" and "slider" need 6 + 1 + 6 = 13, so
      // "slider" starts a new line.
      if (!line.empty() && line.size() + 1 + word.size() > width) lines.push_back(std::exchange(line, {}));
      line += line.empty() ? word : " " + word;
    }
    // Pushed even when empty, so two newlines in a row leave a blank line, while repeated spaces
    // collapse.
    if (end < text.size() && text[end] == '\n') lines.push_back(std::exchange(line, {}));
    start = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Cuts by bytes, which cannot split a character because the labels passed in are already in the
// code page.
std::string fit(std::string text, std::size_t width) {
  if (text.size() > width) text.resize(width);
  return text;
}

}  // namespace

std::string codePageText(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    std::size_t length = 1;
    const auto c = decodeUtf8(utf8, length);
    const auto code = c ? cp437FromUnicode(*c) : std::nullopt;
    // One byte goes out for each step, so a character that cannot be decoded or is not in the code
    // page still takes one column, as a question mark.
    out += code ? static_cast<char>(*code) : '?';
    utf8.remove_prefix(length);
  }
  return out;
}

GlyphPainter::GlyphPainter(SDL_Renderer* renderer) : renderer_(renderer) {
  // All 256 glyphs, 16 to a row, white on clear: the colour comes from the draw call.
  constexpr int kSide = 16 * 8;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_ARGB8888);
  // text() and the destructor both test atlas_, so without a texture no text is drawn and the rest
  // of the panel still works.
  if (surface == nullptr) return;
  const auto& glyphs = glyphs8x8();
  auto* pixels = static_cast<Uint32*>(surface->pixels);
  // The pitch is in bytes and may exceed the visible row, so rows are stepped by it, in pixels of
  // 4 bytes.
  const int stride = surface->pitch / 4;
  for (int code = 0; code < 256; ++code) {
    for (int row = 0; row < 8; ++row) {
      const std::uint8_t bits = glyphs[static_cast<std::size_t>(code * 8 + row)];
      for (int col = 0; col < 8; ++col) {
        const bool on = (bits & (0x80U >> col)) != 0;
        // The high four bits of the code choose the row and the low four the column: code 65 is
        // row 4, column 1, so its top left pixel is at x 8, y 32. text() uses the same arithmetic
        // to find it.
        pixels[((code / 16) * 8 + row) * stride + (code % 16) * 8 + col] = on ? 0xffffffffU : 0x00ffffffU;
      }
    }
  }
  atlas_ = SDL_CreateTextureFromSurface(renderer_, surface);
  SDL_FreeSurface(surface);
  if (atlas_ != nullptr) SDL_SetTextureBlendMode(atlas_, SDL_BLENDMODE_BLEND);
}

GlyphPainter::~GlyphPainter() {
  if (atlas_ != nullptr) SDL_DestroyTexture(atlas_);
}

void GlyphPainter::text(std::string_view text, int x, int y, int scale, SDL_Color colour) {
  if (atlas_ == nullptr) return;
  // The modulation multiplies the white glyph pixels, which gives exactly this colour. It stays
  // set on the texture, so each call sets it anew.
  SDL_SetTextureColorMod(atlas_, colour.r, colour.g, colour.b);
  const int side = 8 * scale;
  for (const char ch : text) {
    // Through unsigned char, since codes from 128 up would be negative where char is signed and
    // point outside the atlas.
    const int code = static_cast<unsigned char>(ch);
    const SDL_Rect from{(code % 16) * 8, (code / 16) * 8, 8, 8};
    const SDL_Rect to{x, y, side, side};
    SDL_RenderCopy(renderer_, atlas_, &from, &to);
    x += side;
  }
}

SensorPanel::SensorPanel(SDL_Renderer* renderer, SensorLabels labels) : renderer_(renderer), painter_(renderer) {
  for (std::size_t i = 0; i < 4; ++i) {
    labels_.axes[i] = codePageText(labels.axes[i]);
    labels_.buttons[i] = codePageText(labels.buttons[i]);
  }
  labels_.caption = codePageText(labels.caption);
}

void SensorPanel::place(SDL_Rect area, int scale) {
  area_ = area;
  scale_ = scale;
  dirty_ = true;
  const int u = 8 * scale;
  const int x = area.x + u;
  const int w = area.w - 2 * u;
  int y = area.y + u;
  y += 2 * u;  // the heading
  for (std::size_t i = 0; i < 4; ++i) {
    AxisRows& rows = axisRows_[i];
    const int top = y;
    rows.titleY = y;
    y += u + 2 * scale;
    rows.labelY = y;
    // An axis without a label takes no row for it, so everything below moves up.
    if (!labels_.axes[i].empty()) y += u + 2 * scale;
    y += 2 * scale;
    rows.toggle = {x, y, u + 4 * scale, u + 4 * scale};
    rows.track = {x + rows.toggle.w + u, y, w - rows.toggle.w - u, rows.toggle.h};
    y += rows.toggle.h + u;
    // Raised by 4 pixels per scale, the hover blocks touch without overlapping. At scale 1 with a
    // label and the area at y 0, the first title is at 24 and the next at 66, so the first block
    // covers 20 to 61 and the next starts at 62.
    rows.block = {area.x, top - scale * 4, area.w, y - top};
  }
  buttonsTitleY_ = y;
  y += 2 * u;
  const int gap = u / 2;
  const int bw = (w - 3 * gap) / 4;
  for (std::size_t b = 0; b < 4; ++b) buttonBoxes_[b] = {x + static_cast<int>(b) * (bw + gap), y, bw, 2 * u + 4 * scale};
  y += buttonBoxes_[0].h + u;
  captionY_ = y;
}

SensorPanel::State SensorPanel::stateOf(Machine& machine) const {
  State s{};
  for (int i = 0; i < 4; ++i) {
    // A disconnected axis is -1, which differs from each value setAxis() can send, so connecting
    // at 0 still counts as a change.
    s[static_cast<std::size_t>(i)] = machine.gamePort().sensor(i).value_or(-1);
    s[static_cast<std::size_t>(4 + i)] = machine.gamePort().buttonDown(static_cast<Button>(i)) ? 1 : 0;
  }
  return s;
}

// The comparison catches changes made to the port from elsewhere; dirty_ covers what the port does
// not know, such as hover, locks and layout.
bool SensorPanel::needsDrawing(Machine& machine) const { return dirty_ || stateOf(machine) != drawn_; }

void SensorPanel::setAxis(int axis, int value, Machine& machine) {
  value = std::clamp(value, 0, 255);
  // Kept apart from the port so that a disconnected axis still has a knob position and a value to
  // return to.
  remembered_[static_cast<std::size_t>(axis)] = value;
  machine.setAxis(axis, value);
  dirty_ = true;
}

void SensorPanel::setAxisFromTrack(int axis, int x, Machine& machine) {
  const SDL_Rect& track = axisRows_[static_cast<std::size_t>(axis)].track;
  const int span = std::max(1, track.w - 1);
  // Adding half the span rounds to the nearest value. With a track 101 wide the span is 100, and
  // offset 50 gives (12750 + 50) / 100 = 128. Positions beyond the ends are clamped by setAxis().
  setAxis(axis, ((x - track.x) * 255 + span / 2) / span, machine);
}

void SensorPanel::updateButton(Button button, Machine& machine) {
  const auto b = static_cast<std::size_t>(button);
  // The button is down while the mouse, the lock or a controller holds it, so letting go of one
  // leaves the others in force.
  const bool down = held_[b] || locked_[b] || padDown_[b];
  // sent_ is what this panel last sent, not what the port holds, so a button pressed from
  // elsewhere is left alone until the panel's own result changes.
  if (down != sent_[b]) {
    sent_[b] = down;
    machine.setButton(button, down);
  }
  dirty_ = true;
}

void SensorPanel::letGo(Machine& machine) {
  if (dragging_) SDL_CaptureMouse(SDL_FALSE);
  dragging_.reset();
  for (std::size_t b = 0; b < 4; ++b) {
    if (!held_[b]) continue;
    // Cleared before updateButton(), which reads it. Locks and controller buttons stay as they
    // are.
    held_[b] = false;
    updateButton(static_cast<Button>(b), machine);
  }
}

// True means the panel took the event. Presses outside the area are refused, but motion is
// followed everywhere, so that a drag can go on and the hover can end there.
bool SensorPanel::mouseEvent(const SDL_Event& event, Machine& machine) {
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN: {
      const int x = event.button.x;
      const int y = event.button.y;
      if (!inside(area_, x, y)) return false;
      for (int i = 0; i < 4; ++i) {
        const AxisRows& rows = axisRows_[static_cast<std::size_t>(i)];
        if (event.button.button != SDL_BUTTON_LEFT) break;
        if (inside(rows.toggle, x, y)) {
          if (machine.gamePort().sensor(i)) {
            machine.setAxis(i, std::nullopt);
          } else {
            // Returns to the last value set through the panel or a controller, not one the port
            // got from elsewhere.
            machine.setAxis(i, remembered_[static_cast<std::size_t>(i)]);
          }
          dirty_ = true;
          return true;
        }
        // The knob may stand a little beyond the track's ends.
        SDL_Rect grab = rows.track;
        // Moving the left edge by 4 and widening by 8 adds 4 pixels per scale at both ends.
        grab.x -= 4 * scale_;
        grab.w += 8 * scale_;
        if (inside(grab, x, y)) {
          dragging_ = i;
          // Capture keeps motion and the release coming when the pointer leaves the window during
          // a drag.
          SDL_CaptureMouse(SDL_TRUE);
          setAxisFromTrack(i, x, machine);
          return true;
        }
      }
      for (std::size_t b = 0; b < 4; ++b) {
        if (!inside(buttonBoxes_[b], x, y)) continue;
        if (event.button.button == SDL_BUTTON_LEFT) held_[b] = true;
        if (event.button.button == SDL_BUTTON_RIGHT) locked_[b] = !locked_[b];
        updateButton(static_cast<Button>(b), machine);
        return true;
      }
      // A press on an empty part of the panel still counts as taken.
      return true;
    }
    case SDL_MOUSEBUTTONUP: {
      if (event.button.button != SDL_BUTTON_LEFT) return false;
      // The position is not tested, because a drag or a held button must end wherever the pointer
      // is.
      letGo(machine);
      return true;
    }
    case SDL_MOUSEMOTION: {
      const int x = event.motion.x;
      const int y = event.motion.y;
      if (dragging_) setAxisFromTrack(*dragging_, x, machine);
      std::optional<int> axis;
      std::optional<int> button;
      for (int i = 0; i < 4; ++i) {
        if (inside(axisRows_[static_cast<std::size_t>(i)].block, x, y)) axis = i;
        if (inside(buttonBoxes_[static_cast<std::size_t>(i)], x, y)) button = i;
      }
      if (axis != hoverAxis_ || button != hoverButton_) dirty_ = true;
      hoverAxis_ = axis;
      hoverButton_ = button;
      return inside(area_, x, y);
    }
    case SDL_MOUSEWHEEL: {
      if (!hoverAxis_) return false;
      // The axis comes from the last motion event, so the wheel does nothing until the pointer has
      // moved over a block.
      const int axis = *hoverAxis_;
      const int step = (SDL_GetModState() & KMOD_SHIFT) != 0 ? 10 : 1;
      const int steps = event.wheel.y * (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1);
      const std::optional<int> now = machine.gamePort().sensor(axis);
      // On a disconnected axis this counts from the remembered value and connects it. With Shift,
      // one step up from 250 asks for 260 and is clamped to 255.
      setAxis(axis, now.value_or(remembered_[static_cast<std::size_t>(axis)]) + steps * step, machine);
      return true;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
        hoverAxis_.reset();
        hoverButton_.reset();
        dirty_ = true;
      }
      // The release of a button held with the mouse may never come to a window that
      // lost the focus.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) letGo(machine);
      // Window events are never claimed, even when acted on here.
      return false;
    default:
      return false;
  }
}

void SensorPanel::padAxis(int axis, int value, Machine& machine) {
  if (axis < 0 || axis > 3) return;
  // Holds the last value passed on, not the last one reported, so slow movement adds up: after
  // 100, a 101 is dropped but 102 goes through. The ends 0 and 255 always pass, so that a stick
  // can reach its limits.
  auto& last = padValue_[static_cast<std::size_t>(axis)];
  // A stick at rest trembles by a step or so; that must not take an axis from its slider.
  if (last && std::abs(*last - value) < 2 && value != 0 && value != 255) return;
  last = value;
  setAxis(axis, value, machine);
}

void SensorPanel::padButton(Button button, bool down, Machine& machine) {
  padDown_[static_cast<std::size_t>(button)] = down;
  updateButton(button, machine);
}

void SensorPanel::fill(const SDL_Rect& r, SDL_Color c) {
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  SDL_RenderFillRect(renderer_, &r);
}

void SensorPanel::frame(const SDL_Rect& r, SDL_Color c) {
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  // Nested one-pixel outlines grow inward, so the frame is as thick as the scale and stays within
  // the rectangle.
  for (int k = 0; k < scale_; ++k) {
    const SDL_Rect edge{r.x + k, r.y + k, r.w - 2 * k, r.h - 2 * k};
    SDL_RenderDrawRect(renderer_, &edge);
  }
}

void SensorPanel::draw(Machine& machine) {
  const int s = scale_;
  const int u = 8 * s;
  const int x = area_.x + u;
  // One character cell is left free as a margin on each side.
  const auto columns = static_cast<std::size_t>(kColumns - 2);
  fill(area_, kPanel);
  painter_.text("SENSORS", x, area_.y + u, s, kHeading);

  // Room for "axis 3" and its terminating zero, 7 bytes.
  char value[8];
  for (int i = 0; i < 4; ++i) {
    const AxisRows& rows = axisRows_[static_cast<std::size_t>(i)];
    const std::optional<int> sensor = machine.gamePort().sensor(i);
    if (hoverAxis_ == i) fill(rows.block, kHoverBlock);
    std::snprintf(value, sizeof value, "axis %d", i);
    painter_.text(value, x, rows.titleY, s, kText);
    if (sensor) {
      std::snprintf(value, sizeof value, "%3d", *sensor);
    } else {
      std::snprintf(value, sizeof value, "---");
    }
    painter_.text(value, x + static_cast<int>(columns - 3) * u, rows.titleY, s, sensor ? kLit : kDim);
    if (!labels_.axes[static_cast<std::size_t>(i)].empty()) {
      painter_.text(fit(labels_.axes[static_cast<std::size_t>(i)], columns), x, rows.labelY, s, kDim);
    }

    // The switch: lit while a sensor is connected.
    fill(rows.toggle, sensor ? kFillOn : kTrack);
    frame(rows.toggle, sensor ? kKnob : kDim);
    if (sensor) painter_.text("\xFB", rows.toggle.x + 2 * s, rows.toggle.y + 2 * s, s, kKnob);  // a tick

    SDL_Rect track = rows.track;
    // The bar is the middle third of the row: at scale 1 a height of 12 leaves 4 above, 4 for the
    // bar and 4 below.
    track.y += track.h / 3;
    track.h -= 2 * (track.h / 3);
    fill(track, kTrack);
    const int span = std::max(1, rows.track.w - 1);
    const int shown = sensor.value_or(remembered_[static_cast<std::size_t>(i)]);
    // The inverse of setAxisFromTrack(): with a span of 100, value 128 lands at offset 50.
    const int knobX = rows.track.x + shown * span / 255;
    if (sensor) fill({track.x, track.y, knobX - track.x, track.h}, kFillOn);
    fill({knobX - 2 * s, rows.track.y, 4 * s, rows.track.h}, sensor ? kKnob : kDim);
  }

  painter_.text("BUTTONS", x, buttonsTitleY_, s, kHeading);
  for (std::size_t b = 0; b < 4; ++b) {
    const SDL_Rect& box = buttonBoxes_[b];
    // Read from the port rather than held_, so a press from any source lights the box.
    const bool down = machine.gamePort().buttonDown(static_cast<Button>(b));
    fill(box, down ? kLit : (hoverButton_ == static_cast<int>(b) ? kHover : kTrack));
    if (locked_[b]) frame(box, kFillOn);
    painter_.text(kButtonNames[b], box.x + (box.w - 2 * u) / 2, box.y + (box.h - u) / 2, s, down ? kDark : kText);
  }

  int y = captionY_;
  const int lineGap = u + 2 * s;
  for (std::size_t b = 0; b < 4; ++b) {
    if (labels_.buttons[b].empty()) continue;
    painter_.text(kButtonNames[b], x, y, s, kText);
    // The name and a space take 3 columns, which the label gives up.
    painter_.text(fit(labels_.buttons[b], columns - 3), x + 3 * u, y, s, kDim);
    y += lineGap;
  }
  if (!labels_.caption.empty()) {
    y += u / 2;
    for (const std::string& line : wrap(labels_.caption, columns)) {
      painter_.text(line, x, y, s, kDim);
      y += lineGap;
    }
  }

  // The hints sit at the foot of the panel in the small size.
  std::vector<std::pair<std::string, SDL_Color>> foot;
  if (!notice_.empty()) {
    for (const std::string& line : wrap(notice_, columns)) foot.emplace_back(line, kNotice);
  } else {
    // Small text is drawn at scale 1, so a line holds more characters by the factor of the scale:
    // 20 columns at scale 2 hold 40.
    const std::size_t small = columns * static_cast<std::size_t>(s);
    for (const char* hint : {"drag a slider; the wheel fine-tunes it (Shift: by 10)",
                             "click the box to connect or disconnect a sensor",
                             "hold a button with the left mouse button, lock it with the right",
                             "Ctrl+C or Ctrl+Pause is Ctrl-Break"}) {
      for (const std::string& line : wrap(hint, small)) foot.emplace_back(line, kDim);
    }
    if (!padName_.empty()) {
      for (const std::string& line : wrap("game controller: " + padName_, small)) foot.emplace_back(line, kText);
    }
  }
  // A notice replaces the hints and the controller's name and is drawn at full size.
  const int footScale = notice_.empty() ? 1 : s;
  const int footGap = 8 * footScale + 2 * footScale + (notice_.empty() ? 1 : 0);
  int footY = area_.y + area_.h - u - static_cast<int>(foot.size()) * footGap;
  // Long text above pushes the foot down instead of being drawn over.
  footY = std::max(footY, y + u / 2);
  for (const auto& [line, colour] : foot) {
    painter_.text(line, x, footY, footScale, colour);
    footY += footGap;
  }

  // Recorded along with clearing dirty_, so needsDrawing() stays false until the port or the panel
  // changes again.
  drawn_ = stateOf(machine);
  dirty_ = false;
}

}  // namespace homeport
