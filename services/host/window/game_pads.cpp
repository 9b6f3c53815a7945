#include "game_pads.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "port_controls.h"

namespace homeport {

namespace {

// A stick's −32768…32767 as an axis's 0…255.
int axisValue(Sint16 raw) { return (static_cast<int>(raw) + 32768) * 255 / 65535; }

}  // namespace

void GamePads::event(const SDL_Event& event, Machine& machine) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_JOYDEVICEADDED: open(event.type == SDL_JOYDEVICEADDED ? event.jdevice.which : event.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEREMOVED:
      unplugged(event.type == SDL_JOYDEVICEREMOVED ? event.jdevice.which : event.cdevice.which, machine);
      break;
    case SDL_CONTROLLERAXISMOTION:
      // Left stick X and Y, right stick X and Y are axes 0 to 3; the triggers are not used.
      if (event.caxis.axis <= SDL_CONTROLLER_AXIS_RIGHTY) {
        axisMoved(event.caxis.which, event.caxis.axis, axisValue(event.caxis.value), machine);
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      // A, B, X and Y in that order are the game port's A1, A2, B1 and B2.
      if (event.cbutton.button <= SDL_CONTROLLER_BUTTON_Y) {
        buttonChanged(event.cbutton.which, static_cast<Button>(event.cbutton.button),
                      event.type == SDL_CONTROLLERBUTTONDOWN, machine);
      }
      break;
    // A controller is a joystick too; its joystick events are left to the above.
    case SDL_JOYAXISMOTION:
      if (joysticks_.contains(event.jaxis.which) && event.jaxis.axis < 4) {
        axisMoved(event.jaxis.which, event.jaxis.axis, axisValue(event.jaxis.value), machine);
      }
      break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      if (joysticks_.contains(event.jbutton.which) && event.jbutton.button < 4) {
        buttonChanged(event.jbutton.which, static_cast<Button>(event.jbutton.button), event.type == SDL_JOYBUTTONDOWN,
                      machine);
      }
      break;
    default: break;
  }
}

void GamePads::open(int index) {
  if (SDL_IsGameController(index) == SDL_TRUE) {
    SDL_GameController* pad = SDL_GameControllerOpen(index);
    if (pad == nullptr) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    if (controllers_.contains(id)) {
      SDL_GameControllerClose(pad);  // both added events come for a controller
      return;
    }
    controllers_[id] = pad;
    const char* name = SDL_GameControllerName(pad);
    added(id, name != nullptr ? name : "game controller");
    return;
  }
  SDL_Joystick* stick = SDL_JoystickOpen(index);
  if (stick == nullptr) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(stick);
  if (joysticks_.contains(id)) {
    SDL_JoystickClose(stick);
    return;
  }
  joysticks_[id] = stick;
  const char* name = SDL_JoystickName(stick);
  added(id, name != nullptr ? name : "joystick");
}

void GamePads::unplugged(SDL_JoystickID id, Machine& machine) {
  if (const auto it = controllers_.find(id); it != controllers_.end()) {
    SDL_GameControllerClose(it->second);
    controllers_.erase(it);
  }
  if (const auto it = joysticks_.find(id); it != joysticks_.end()) {
    SDL_JoystickClose(it->second);
    joysticks_.erase(it);
  }
  removed(id, machine);
}

void GamePads::close() {
  for (auto& [id, pad] : controllers_) SDL_GameControllerClose(pad);
  for (auto& [id, stick] : joysticks_) SDL_JoystickClose(stick);
  controllers_.clear();
  joysticks_.clear();
}

void GamePads::added(SDL_JoystickID id, std::string name) {
  pads_[id].name = std::move(name);
  ++changes_;
}

void GamePads::removed(SDL_JoystickID id, Machine& machine) {
  const auto it = pads_.find(id);
  if (it == pads_.end()) return;
  const Pad pad = std::move(it->second);
  pads_.erase(it);
  // A sensor unplugged: nothing is connected to its axes, which keep their last
  // values, and its buttons are up.
  for (const int axis : pad.axes) {
    const bool another =
        std::any_of(pads_.begin(), pads_.end(), [&](const auto& p) { return p.second.axes.contains(axis); });
    if (!another) controls_.connect(axis, false, machine);
    lastValue_[static_cast<std::size_t>(axis)].reset();
  }
  for (std::size_t b = 0; b < 4; ++b) {
    const auto button = static_cast<Button>(b);
    if (pad.down[b]) controls_.hold(PortControls::Hand::pads, button, holds(button), machine);
  }
  ++changes_;
}

void GamePads::axisMoved(SDL_JoystickID id, int axis, int value, Machine& machine) {
  if (axis < 0 || axis > 3) return;
  auto& last = lastValue_[static_cast<std::size_t>(axis)];
  // A stick at rest trembles by a step or so; that must not take an axis from its slider.
  if (last && std::abs(*last - value) < 2 && value != 0 && value != 255) return;
  last = value;
  pads_[id].axes.insert(axis);
  controls_.setAxis(axis, value, machine);
}

void GamePads::buttonChanged(SDL_JoystickID id, Button button, bool down, Machine& machine) {
  pads_[id].down[static_cast<std::size_t>(button)] = down;
  controls_.hold(PortControls::Hand::pads, button, holds(button), machine);
}

bool GamePads::holds(Button button) const {
  return std::any_of(pads_.begin(), pads_.end(),
                     [&](const auto& p) { return p.second.down[static_cast<std::size_t>(button)]; });
}

std::vector<std::string> GamePads::names() const {
  std::vector<std::string> names;
  for (const auto& [id, pad] : pads_) names.push_back(pad.name);
  return names;
}

}  // namespace homeport
