// tool_panel: the strip beside the picture where a person plays the house's sensors,
// works and reads its printer and looks back over the last minutes, drawn with Dear
// ImGui. It takes the mouse, and the keys only while a value is being typed, so that
// every other key stays with the program; it shows what the machine sees, also when
// a script or a game controller set it.
//
// Implemented features:
//   [x] each axis under the program's name for it: a slider (the wheel moves it one
//       step, Shift+wheel ten), a box to type an exact value, a switch that connects
//       or disconnects the sensor
//   [x] only what the program's wiring uses: its axes, its buttons, its printer
//   [x] each button the program names: a short click (under 250 ms) a tap, down until
//       the program has read it once; held longer, down until let go; the right
//       mouse button locks it
//   [x] a screenshot button beside the heading (as Print Screen and Ctrl+F12)
//   [x] every section and the plots within the window's height, without scrolling:
//       the paper and the plots share what the fixed rows leave
//   [x] what the person sets goes through the window's port controls, which the game
//       controllers share (port_controls.h, game_pads.h); the pads are named as they
//       come and go
//   [x] the printer: its destination (the front of a long path cut off), its four
//       states as a switch, a line while a character waits, and the paper: the lines
//       of this run as they come, wrapped at the paper's width
//   [x] the paper saved as a PDF by its button, in the screenshots' folder, and the
//       print queue named with its state when the printer is a CUPS queue
//   [x] a plot per sensor over the last 1, 5 or 15 minutes, with the printed lines as
//       marks on the time axis (history_plots.h)
//   [x] the key help (Ctrl+F1) over the picture (key_help.h), and short notices
//   [x] the machine console (Ctrl+]) at the foot of the picture: its page of help or
//       show, and the prompt with its cursor and messages
//   [x] under the program's name, the state of the house's broker when the run has one
//   [x] text at 13 pixels, twice that on a tall screen
//   [x] built only when what it shows changed (a value, the paper, a step of the
//       plots, the mouse or a key on it, the window's size, a notice ending); the
//       frames in between show that build again from a texture of its own, so that a
//       busy picture costs the panel one copy (drawn again where the renderer has no
//       target textures)
//   [x] what a person does at the window shown at once; what the machine changed
//       (a value from a script, the paper) may wait for the picture's next frame
//   [ ] no gamepad navigation of the panel itself: the pads are the house's sensors
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "history.h"
#include "history_plots.h"
#include "panel_setup.h"
#include "program.h"
#include "widget_places.h"

struct ImGuiContext;

namespace homeport {

class GamePads;
class Machine;
class MachineConsole;
class PortControls;

// What the window shows of a program beside its picture.
class ToolPanel {
 public:
  // What the person sets goes through `controls`; `pads` are shown by name. Both
  // outlive the panel.
  ToolPanel(SDL_Window* window, SDL_Renderer* renderer, PanelSetup setup, PortControls& controls, const GamePads& pads);
  ~ToolPanel();
  ToolPanel(const ToolPanel&) = delete;
  ToolPanel& operator=(const ToolPanel&) = delete;

  // A mouse event, or a key while a value is being typed. True when the panel took
  // it; what the person set goes to the machine when the panel is next drawn.
  bool event(const SDL_Event& event, Machine& machine);
  // A value is being typed: keys go to the panel.
  bool typing() const;
  // True once after the screenshot button was clicked.
  bool takeShotAsked() { return std::exchange(shotAsked_, false); }

  // A byte the printer took at `now`.
  void printed(std::uint8_t byte, Time now) { paper_.take(byte, now); }
  // The sensors now, for the history.
  void sample(Machine& machine);

  // A line shown for a few seconds (`lasting`: until replaced).
  void setNotice(std::string text, bool lasting = false);
  void toggleHelp() {
    helpShown_ = !helpShown_;
    ++changes_;
  }
  // The console to show at the foot of the picture while it is open.
  void showConsole(const MachineConsole* console) { console_ = console; }

  // Where the frame goes: the panel's strip (when shown) and the picture.
  struct View {
    SDL_Rect panel{};
    bool panelShown = true;
    SDL_Rect picture{};
  };
  // Whether a new frame would look different: no; yes, but it may wait a little for
  // the picture's next frame (what the machine changed: a value, the paper, the
  // plots' step); yes, at once (what the person did at the window).
  enum class Need { nothing, withPicture, now };
  Need need(Machine& machine) const;
  bool needsFrame(Machine& machine) const { return need(machine) != Need::nothing; }
  // Draws the panel and its overlays over this frame: built again when it would look
  // different from the last build, else that build shown again.
  void draw(Machine& machine, const View& view);
  // The panel's texture was lost with the renderer's targets.
  void targetsLost() { layerHoldsBuild_ = false; }
  // Builds so far, for the window's probe.
  std::uint64_t builds() const { return builds_; }

  // For the window's probe: where each widget stood in the last frame, and the
  // paper's lines as shown.
  const Places& places() const { return places_; }
  std::vector<std::string> paperShown(std::size_t last) const;

 private:
  struct Digest {
    std::array<int, 8> sensors{};
    int printer = 0;
    std::uint64_t paper = 0;
    std::uint64_t changes = 0;
    std::uint64_t controls = 0;
    std::uint64_t pads = 0;
    std::uint64_t console = 0;
    std::string attached;   // the bridge's state, as the heading shows it
    std::string queue;      // the print queue's state, as the printer section shows it
    std::int64_t step = 0;  // the plots move on a second for each minute they span
    friend bool operator==(const Digest&, const Digest&) = default;
  };

  Digest digestOf(Machine& machine) const;
  void applyScale(int scale);
  // The frame's ImGui draw lists, made from the machine and the panel's state.
  void build(Machine& machine, const View& view);
  // The texture the panel is built into, at the renderer's output size: nullptr where
  // the renderer cannot draw into one or blend it as ImGui left it.
  SDL_Texture* layer(int width, int height);

  void drawHeading(Machine& machine);
  void drawAxes(Machine& machine);
  void drawButtons(Machine& machine);
  // The paper takes what `below` (the rows under it) leaves, within bounds.
  void drawPrinter(Machine& machine, float below);
  void drawPaper(float height);
  // The run's lines so far as pages in the screenshots' folder; the panel tells where.
  void savePaper(Machine& machine);
  // The button's hand after this frame: a short click becomes a tap at its release.
  void followButton(std::size_t b, Machine& machine);
  void drawNotice(const View& view);
  void drawConsole(const View& view);

  ImGuiContext* context_;
  SDL_Renderer* renderer_;
  PanelSetup setup_;
  PortControls& controls_;
  const GamePads& pads_;
  int scale_ = 0;

  SensorHistory history_;
  PrinterPaper paper_;
  std::uint64_t paperShownGeneration_ = 0;
  HistoryPlots plots_;

  std::array<bool, 4> held_{};                // by the left mouse button
  std::array<bool, 4> holding_{};             // held long enough to be down, not a tap
  std::array<std::uint64_t, 4> pressedAt_{};  // milliseconds of SDL_GetTicks64
  std::array<bool, 4> locked_{};
  bool shotAsked_ = false;
  std::string paperSaved_;  // where the paper was last saved, or why it was not
  // The paper in rows at the width it was last shown, made again when either moves.
  std::vector<std::string> paperRows_;
  std::size_t paperColumns_ = 0;
  std::uint64_t paperRowsGeneration_ = ~std::uint64_t{0};
  std::array<SDL_Rect, 4> axisBlocks_{};  // for the wheel, from the last frame

  std::string notice_;
  std::optional<std::uint64_t> noticeUntil_;  // milliseconds of SDL_GetTicks64
  bool helpShown_ = false;
  const MachineConsole* console_ = nullptr;
  int inputFrames_ = 2;  // frames still to draw after input, for hover and release
  std::uint64_t changes_ = 0;
  mutable Digest drawn_{};
  Places places_;

  SDL_Texture* layer_ = nullptr;
  int layerWidth_ = 0;
  int layerHeight_ = 0;
  bool layerHoldsBuild_ = false;  // the texture shows the last build
  bool layerRefused_ = false;     // the renderer has no way to show it
  View built_{};                  // the view of the last build
  bool overPicture_ = false;      // the last build drew over the picture (help, console, a notice)
  std::uint64_t builds_ = 0;
};

}  // namespace homeport
