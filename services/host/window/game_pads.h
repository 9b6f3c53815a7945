// game_pads: the game controllers and plain joysticks plugged into the window, played
// as the house's sensors. What they set goes through the window's port controls, the
// same way as the panel's sliders and buttons, and so to the machine as events.
//
// Implemented features:
//   [x] game controllers: the left stick's X and Y are axes 0 and 1, the right stick's
//       2 and 3 (the triggers are not used); A, B, X and Y are the buttons A1, A2, B1
//       and B2
//   [x] plain joysticks: their first four axes and buttons
//   [x] plugged in and out at any time, each named while it is in
//   [x] a stick takes its axis over when it moves; a stick at rest, trembling by a
//       step, does not take an axis from the panel's slider
//   [x] one unplugged leaves its axes with nothing connected (they keep their last
//       values) unless another pad moved them too, and lets go of its buttons
//   [ ] no triggers, hats, rumble or lights
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gameport.h"

namespace homeport {

class Machine;
class PortControls;

class GamePads {
 public:
  explicit GamePads(PortControls& controls) : controls_(controls) {}
  ~GamePads() { close(); }
  GamePads(const GamePads&) = delete;
  GamePads& operator=(const GamePads&) = delete;

  // An SDL event of a controller or a joystick: plugged in or out, a stick moved, a
  // button; other events are not the pads'.
  void event(const SDL_Event& event, Machine& machine);
  // Lets go of the devices opened here, before SDL's subsystems stop.
  void close();

  // What a pad did, by its instance, as event() hands it on.
  void added(SDL_JoystickID id, std::string name);
  void removed(SDL_JoystickID id, Machine& machine);
  void axisMoved(SDL_JoystickID id, int axis, int value, Machine& machine);
  void buttonChanged(SDL_JoystickID id, Button button, bool down, Machine& machine);

  // The pads plugged in, by name.
  std::vector<std::string> names() const;
  // Moves on when a pad comes or goes, so that the panel shows it.
  std::uint64_t changes() const { return changes_; }

 private:
  struct Pad {
    std::string name;
    std::set<int> axes;  // those it moved
    std::array<bool, 4> down{};
  };

  void open(int index);
  void unplugged(SDL_JoystickID id, Machine& machine);
  bool holds(Button button) const;

  PortControls& controls_;
  std::map<SDL_JoystickID, Pad> pads_;
  std::array<std::optional<int>, 4> lastValue_{};  // what a stick last gave each axis
  std::uint64_t changes_ = 0;

  // The devices by instance, with the kind each was opened as.
  std::map<SDL_JoystickID, SDL_GameController*> controllers_;
  std::map<SDL_JoystickID, SDL_Joystick*> joysticks_;
};

}  // namespace homeport
