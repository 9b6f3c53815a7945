// sdl_host: the machine in a window. The picture is the adapter's frame at the 4:3
// shape of a monitor, with crisp pixels; beside it a sensor panel plays the game
// port; a game controller can play it too.
//
// Implemented features:
//   [x] the 320 × 200 and 640 × 200 frames at 4:3, scaled to the window: whole
//       multiples of each pixel, then smoothed only at the edges between them
//   [x] a resizable window, sized to the desktop at start (960 × 720 for the picture
//       when it fits), presented at most 60 times a second and only when something
//       changed
//   [x] keys as the PC keyboard gives them: characters in the layout of the desktop
//       (those of the font's code page), Enter, Esc, Tab, Backspace, F1–F12, the
//       cursor block and the keypad, Ctrl and Alt chords; AltGr characters
//   [x] Ctrl-Break from Ctrl+Pause, Ctrl+Scroll Lock and Ctrl+C
//   [x] the sensor panel: four axes (0–255, or not connected, as at start) and
//       buttons A1, A2, B1, B2 held or locked with the mouse; captions per program
//   [x] game controllers (left stick axes 0/1, right stick 2/3, A/B/X/Y buttons A1,
//       A2, B1, B2) and plain joysticks (their first four axes and buttons), plugged
//       in at any time
//   [x] a script's events in real seconds, shown on the panel as they come
//   [x] closing the window ends the run (status 0); after an error end the last
//       picture stays until a key is pressed or the window is closed
//   [ ] no sound of its own (the sound device is separate)
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host.h"
#include "headless/script_player.h"
#include "sensor_panel.h"

namespace homeport {

class SdlHost final : public Host {
 public:
  // Opens the window titled `title`; nullptr, with the reason in `reason`, when no
  // window can be had (no display), so that the caller can fall back to a terminal.
  // `player`, if given, delivers a script's events as their seconds come.
  static std::unique_ptr<SdlHost> open(std::string_view title, ScriptPlayer* player, std::string& reason,
                                       SensorLabels labels = {});
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  std::optional<Time> nextEventTime(Time now) override;
  void deliverDue(Machine& machine) override;
  // After an error end (status ≠ 0) keeps the last picture up until a key or the
  // window's close; then closes the window.
  void programEnded(Machine& machine, int status) override;

 private:
  using Clock = std::chrono::steady_clock;

  SdlHost(SDL_Window* window, SDL_Renderer* renderer, Uint32 subsystems, ScriptPlayer* player, SensorLabels labels);

  // False when the window was closed, or a key ended the wait after an error end.
  bool handle(const SDL_Event& event, Machine& machine);
  void keyDown(const SDL_KeyboardEvent& key, Machine& machine);
  void textInput(const char* text, Machine& machine);
  void typePending(Machine& machine);
  void type(std::string key, Machine& machine);
  void deviceAdded(int index);
  void deviceRemoved(SDL_JoystickID id);
  void present(Machine& machine);
  void layout();
  void drawPicture(const Screen& screen);
  void close();

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  Uint32 subsystems_;  // those this host started, and so stops
  ScriptPlayer* player_;
  std::unique_ptr<SensorPanel> panel_;

  SDL_Texture* frame_ = nullptr;  // the frame at its own size
  SDL_Texture* sharp_ = nullptr;  // the frame at whole multiples, smoothed to the window
  int frameWidth_ = 0;
  int sharpWidth_ = 0;
  int sharpHeight_ = 0;
  bool sharpStale_ = true;
  std::uint64_t shownGeneration_ = ~std::uint64_t{0};
  SDL_Rect picture_{};
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  bool windowDirty_ = true;

  // A chord that AltGr may have made: it waits for the text that AltGr would bring.
  std::optional<std::string> pendingChord_;
  char pendingBase_ = 0;  // the character of the key that made it
  bool dropText_ = false;

  // Game controllers and joysticks by instance, with the kind each was opened as.
  std::map<SDL_JoystickID, SDL_GameController*> controllers_;
  std::map<SDL_JoystickID, SDL_Joystick*> joysticks_;

  Clock::time_point lastPoll_{};
  Clock::time_point lastPresent_{};
  bool holding_ = false;
};

}  // namespace homeport
