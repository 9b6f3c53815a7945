// sensor_panel: the strip beside the picture in the window where a person plays the
// house's sensors: a slider for each of the four game-port axes, with a switch that
// connects or disconnects it, and the four buttons. It is worked with the mouse only,
// so that every key stays with the program, and it shows what the machine sees, also
// when a script or a game controller set it.
#pragma once

#include <SDL.h>

#include <array>
#include <optional>
#include <string>

#include "gameport.h"

namespace homeport {

class Machine;

// What the axes and buttons carry in a program, shown under their generic names
// ("axis 0", "A1"). Empty texts name nothing. UTF-8; characters outside the font's
// code page show as "?".
struct SensorLabels {
  std::array<std::string, 4> axes;
  std::array<std::string, 4> buttons;
  std::string caption;  // a line or two about the program's wiring, wrapped to fit
};

// Draws text in the adapter's 8 × 8 font, scaled by whole numbers.
class GlyphPainter {
 public:
  explicit GlyphPainter(SDL_Renderer* renderer);
  ~GlyphPainter();
  GlyphPainter(const GlyphPainter&) = delete;
  GlyphPainter& operator=(const GlyphPainter&) = delete;

  // `text` in code-page bytes, its left top corner at (x, y), each glyph 8·scale square.
  void text(std::string_view text, int x, int y, int scale, SDL_Color colour);

 private:
  SDL_Renderer* renderer_;
  SDL_Texture* atlas_ = nullptr;
};

// UTF-8 as the font's code-page bytes.
std::string codePageText(std::string_view utf8);

class SensorPanel {
 public:
  SensorPanel(SDL_Renderer* renderer, SensorLabels labels);

  // The part of the window the panel fills, and the size of its text (1 or 2).
  void place(SDL_Rect area, int scale);
  int width(int scale) const { return kColumns * 8 * scale; }

  // A mouse event in renderer pixels; true when the panel took it. What the person
  // sets goes to the machine at once.
  bool mouseEvent(const SDL_Event& event, Machine& machine);

  // A game controller or joystick: its axis 0–3 at 0–255, its button 0–3. A stick
  // takes its axis over when it moves, as a slider does when it is dragged.
  void padAxis(int axis, int value, Machine& machine);
  void padButton(Button button, bool down, Machine& machine);
  void padsChanged(std::string name) { padName_ = std::move(name); dirty_ = true; }

  // A message in place of the hints (the end of a run).
  void setNotice(std::string notice) { notice_ = std::move(notice); dirty_ = true; }

  // True when the picture of the panel is out of date: a person worked it, or the
  // machine's sensors changed by other hands.
  bool needsDrawing(Machine& machine) const;
  void draw(Machine& machine);

  static constexpr int kColumns = 20;  // panel width in glyphs

 private:
  struct AxisRows {
    SDL_Rect block{};   // the whole axis, for the mouse wheel
    SDL_Rect toggle{};
    SDL_Rect track{};
    int titleY = 0;
    int labelY = 0;
  };
  using State = std::array<int, 8>;  // what the panel shows: axes (−1: none), buttons

  State stateOf(Machine& machine) const;
  void setAxisFromTrack(int axis, int x, Machine& machine);
  void setAxis(int axis, int value, Machine& machine);
  void updateButton(Button button, Machine& machine);
  // The left mouse button is up: a drag ends, a held button is let go.
  void letGo(Machine& machine);
  void fill(const SDL_Rect& r, SDL_Color c);
  void frame(const SDL_Rect& r, SDL_Color c);

  SDL_Renderer* renderer_;
  GlyphPainter painter_;
  SensorLabels labels_;  // in code-page bytes
  SDL_Rect area_{};
  int scale_ = 2;

  std::array<AxisRows, 4> axisRows_{};
  std::array<SDL_Rect, 4> buttonBoxes_{};
  int buttonsTitleY_ = 0;
  int captionY_ = 0;

  std::array<int, 4> remembered_{128, 128, 128, 128};  // each axis's value while disconnected
  std::array<std::optional<int>, 4> padValue_{};
  std::array<bool, 4> held_{};
  std::array<bool, 4> locked_{};
  std::array<bool, 4> padDown_{};
  std::array<bool, 4> sent_{};
  std::optional<int> dragging_;
  std::optional<int> hoverAxis_;
  std::optional<int> hoverButton_;
  std::string padName_;
  std::string notice_;
  bool dirty_ = true;
  State drawn_{};
};

}  // namespace homeport
