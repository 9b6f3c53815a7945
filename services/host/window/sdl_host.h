// sdl_host: the machine in a window. The picture is the adapter's frame at the 4:3
// shape of a monitor, with crisp pixels; beside it the tool panel plays the game
// port and shows the printer's paper and the sensors' history; a game controller can
// play the port too.
//
// Implemented features:
//   [x] the 320 × 200 and 640 × 200 frames at 4:3, scaled to the window: whole
//       multiples of each pixel, then smoothed only at the edges between them
//   [x] a resizable window from 640 × 400 up, sized to the desktop at start (960 ×
//       720 for the picture when it fits), presented at most 60 times a second and
//       only when something changed
//   [x] a frame of a changed picture costs the picture only: the panel is shown from
//       its last build until what it shows changes (tool_panel.h)
//   [x] fullscreen on the desktop (Alt+Enter, F11), the panel beside the picture
//       until Ctrl+F2 hides it; the picture keeps 4:3, centred
//   [x] Print Screen, Ctrl+F12 and the panel's screenshot button: the frame as a 320 ×
//       200 (640 × 200) PNG, the same bytes as a headless snapshot, and the picture as
//       shown, in Pictures/homeport
//   [x] the key help over the picture (Ctrl+F1); every other key goes to the program
//   [x] the machine console (Ctrl+]): while it is open the keys go to its prompt at
//       the foot of the picture, and the program runs on
//   [x] keys as the PC keyboard gives them: characters in the layout of the desktop
//       (those of the font's code page), Enter, Esc, Tab, Backspace, F1–F12, the
//       cursor block and the keypad, Ctrl and Alt chords; AltGr characters
//   [x] Ctrl-Break from Ctrl+Pause, Ctrl+Scroll Lock and Ctrl+C
//   [x] the sound card's volume: Ctrl+F9 down, Ctrl+F10 up, Ctrl+F8 mute (the keyboard's
//       volume keys too), as a notice on the panel
//   [x] game controllers (left stick axes 0/1, right stick 2/3, A/B/X/Y buttons A1,
//       A2, B1, B2) and plain joysticks (their first four axes and buttons), plugged
//       in and out at any time
//   [x] a script's events in real seconds, shown on the panel as they come
//   [x] an event of the X11 display wakes the clock's sleep and is taken at once;
//       elsewhere (Wayland), and a controller's stick, once a batch
//   [x] the title names the program, and says so while the program waits for the
//       printer and after an error ended it
//   [x] closing the window ends the run (status 0), and so do SIGTERM and SIGHUP
//       (unless ignored); after an error end the last picture stays until a key is
//       pressed, the window is closed or a signal comes
//   [x] HOMEPORT_WINDOW_PROBE=FILE: the window's layout, widgets (each section's header
//       as "section:NAME"), paper, console line and what the machine sees (printer
//       state, sensors, buttons down, a value being typed) written to FILE after
//       each frame that changed them, with how many pictures were uploaded and panels
//       built, for the tests that work the window from outside
//   [ ] no sound of its own (the sound device is separate)
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/machine_console.h"
#include "events/script_player.h"
#include "game_pads.h"
#include "host.h"
#include "picture_view.h"
#include "port_controls.h"
#include "sound/volume_knob.h"
#include "tool_panel.h"

namespace homeport {

class SdlHost final : public Host {
 public:
  // Opens the window titled `title`; nullptr, with the reason in `reason`, when no
  // window can be had (no display), so that the caller can fall back to a terminal.
  // `player`, if given, delivers a script's events as their seconds come.
  static std::unique_ptr<SdlHost> open(PanelSetup setup, ScriptPlayer* player, std::string& reason);
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  std::optional<Time> nextEventTime(Time now) override;
  void deliverDue(Machine& machine) override;
  // After an error end (status ≠ 0) keeps the last picture up until a key or the
  // window's close; then closes the window.
  void programEnded(Machine& machine, int status) override;

  // Watches the printer for the paper.
  void attach(Machine& machine) override;
  // A byte the printer took at `now`, for the paper.
  void printed(std::uint8_t byte, Time now) { panel_->printed(byte, now); }
  void setVolumeKnob(VolumeKnob* knob) override { volume_ = knob; }
  // The game controllers plugged in, by name.
  std::vector<std::string> padNames() const { return pads_.names(); }

 private:
  using Clock = std::chrono::steady_clock;

  SdlHost(SDL_Window* window, SDL_Renderer* renderer, Uint32 subsystems, ScriptPlayer* player, PanelSetup setup);

  // False when the window was closed, or a key ended the wait after an error end.
  bool handle(const SDL_Event& event, Machine& machine);
  // A key the window keeps for itself (fullscreen, screenshot, help, panel): true
  // when it was one.
  bool hostKey(const SDL_KeyboardEvent& key, Machine& machine);
  void keyDown(const SDL_KeyboardEvent& key, Machine& machine);
  void textInput(const char* text, Machine& machine);
  void typePending(Machine& machine);
  void type(std::string key, Machine& machine);
  void present(Machine& machine);
  void layout();
  void updateTitle(Machine& machine);
  void writeProbe(Machine& machine);
  void close();

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  Uint32 subsystems_;  // those this host started, and so stops
  ScriptPlayer* player_;
  std::unique_ptr<ToolPanel> panel_;
  std::string program_;
  MachineConsole console_;

  PictureView pictureView_;
  SDL_Rect picture_{};
  SDL_Rect panelArea_{};
  bool panelShown_ = true;
  bool fullscreen_ = false;
  bool shotWanted_ = false;
  bool endedByError_ = false;
  std::string title_;
  std::string probePath_;
  std::string probeWritten_;
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  bool windowDirty_ = true;

  // A chord that AltGr may have made: it waits for the text that AltGr would bring.
  std::optional<std::string> pendingChord_;
  char pendingBase_ = 0;  // the character of the key that made it
  bool dropText_ = false;

  // The port as the panel and the game controllers work it; the panel reads both.
  PortControls controls_;
  GamePads pads_{controls_};

  VolumeKnob* volume_ = nullptr;
  Clock::time_point opened_ = Clock::now();
  std::uint64_t presents_ = 0;
  Clock::time_point lastPoll_{};
  bool watching_ = false;  // the clock's sleep ends on an event of the display
  Clock::time_point lastPresent_{};
  std::optional<Clock::time_point> panelWaits_;  // since when the panel waits for the picture
  bool holding_ = false;
};

}  // namespace homeport
