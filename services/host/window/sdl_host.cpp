#include "sdl_host.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "icon.h"
#include "machine.h"
#include "pc_keys.h"
#include "sdl_keys.h"

namespace homeport {

namespace {

using namespace std::chrono_literals;

constexpr auto kPollEvery = 2ms;
constexpr auto kPresentEvery = 16ms;
constexpr Time kSlice = 4 * kUnitsPerMilli;
constexpr Uint32 kSubsystems = SDL_INIT_VIDEO;
constexpr Uint32 kPadSubsystems = SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK;

static_assert(sizeof(Rgb) == 3, "the frame is uploaded as packed RGB");

// A stick's −32768…32767 as an axis's 0…255.
int axisValue(Sint16 raw) { return (static_cast<int>(raw) + 32768) * 255 / 65535; }

bool isModifier(SDL_Keycode key) {
  switch (key) {
    case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LALT: case SDLK_RALT:
    case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR:
      return true;
    default:
      return false;
  }
}

// The suite's house as the window's icon.
void setIcon(SDL_Window* window) {
  constexpr int kScale = 4;
  constexpr int kSide = kIconGlyphSide * kScale;
  std::vector<Rgb> pixels = houseIcon(kScale);
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kSide, kSide, 24, kSide * 3,
                                                         SDL_PIXELFORMAT_RGB24);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

// The picture's height at start: 720 when the desktop has room for it and the panel.
int startPictureHeight() {
  SDL_Rect usable{0, 0, 1280, 800};
  SDL_GetDisplayUsableBounds(0, &usable);
  for (const int height : {720, 600, 480}) {
    const int panel = SensorPanel::kColumns * 8 * (height >= 600 ? 2 : 1);
    if (height + 48 <= usable.h && height * 4 / 3 + panel <= usable.w) return height;
  }
  return 400;
}

// The desktops a window can open on. Without one SDL would go on to drivers that show
// nothing (an off-screen window) or take the console's own graphics, which over ssh
// is somebody else's screen; a person who wants one of those names it in
// SDL_VIDEODRIVER.
std::optional<std::string> desktopDrivers() {
  const bool x11 = std::getenv("DISPLAY") != nullptr;
  const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (wayland && x11) return "wayland,x11";
  if (wayland) return "wayland";
  if (x11) return "x11";
  return std::nullopt;
}

}  // namespace

std::unique_ptr<SdlHost> SdlHost::open(std::string_view title, ScriptPlayer* player, std::string& reason,
                                       SensorLabels labels) {
  if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
    const std::optional<std::string> drivers = desktopDrivers();
    if (!drivers) {
      reason = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
      return nullptr;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers->c_str());
  }
  if (SDL_InitSubSystem(kSubsystems) != 0) {
    const char* display = std::getenv("DISPLAY");
    reason = std::string("cannot reach the display") + (display != nullptr ? std::string(" ") + display : "") +
             " (" + SDL_GetError() + ")";
    return nullptr;
  }
  // Sensors keep working while the window is in the background.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // A missing controller subsystem costs only the controllers.
  const Uint32 subsystems = kSubsystems | (SDL_InitSubSystem(kPadSubsystems) == 0 ? kPadSubsystems : 0);

  const int height = startPictureHeight();
  const int width = height * 4 / 3 + SensorPanel::kColumns * 8 * (height >= 600 ? 2 : 1);
  const std::string name(title.empty() ? "homeport" : title);
  SDL_Window* window = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    reason = SDL_GetError();
    SDL_QuitSubSystem(subsystems);
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, 480, 300);
  setIcon(window);
  // No vsync: presenting must never hold up a program that loops without pause.
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) {
    reason = SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(subsystems);
    return nullptr;
  }
  return std::unique_ptr<SdlHost>(new SdlHost(window, renderer, subsystems, player, std::move(labels)));
}

SdlHost::SdlHost(SDL_Window* window, SDL_Renderer* renderer, Uint32 subsystems, ScriptPlayer* player,
                 SensorLabels labels)
    : window_(window),
      renderer_(renderer),
      subsystems_(subsystems),
      player_(player),
      panel_(std::make_unique<SensorPanel>(renderer, std::move(labels))) {
  SDL_StartTextInput();
  layout();
}

SdlHost::~SdlHost() {
  close();
  SDL_QuitSubSystem(subsystems_);
}

void SdlHost::close() {
  for (auto& [id, pad] : controllers_) SDL_GameControllerClose(pad);
  for (auto& [id, stick] : joysticks_) SDL_JoystickClose(stick);
  controllers_.clear();
  joysticks_.clear();
  panel_.reset();
  for (SDL_Texture** t : {&frame_, &sharp_}) {
    if (*t != nullptr) SDL_DestroyTexture(*t);
    *t = nullptr;
  }
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  renderer_ = nullptr;
  window_ = nullptr;
}

std::optional<Time> SdlHost::nextEventTime(Time now) {
  Time next = now + kSlice;
  if (player_) {
    if (const auto due = player_->nextEventTime()) next = std::min(next, *due);
  }
  return next;
}

void SdlHost::deliverDue(Machine& machine) {
  if (player_) player_->deliverDue(machine);
  const auto now = Clock::now();
  if (now - lastPoll_ >= kPollEvery) {
    lastPoll_ = now;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      if (!handle(event, machine)) throw ProgramExit{0};
    }
    typePending(machine);
  }
  if (now - lastPresent_ >= kPresentEvery &&
      (machine.screen().generation() != shownGeneration_ || windowDirty_ || panel_->needsDrawing(machine))) {
    lastPresent_ = now;
    present(machine);
  }
}

bool SdlHost::handle(const SDL_Event& event, Machine& machine) {
  switch (event.type) {
    case SDL_QUIT:
      return false;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_RESIZED) {
        layout();
      }
      windowDirty_ = true;
      panel_->mouseEvent(event, machine);
      return true;
    case SDL_KEYDOWN:
      // While the report of an error end is up, a key (not a modifier alone) ends it.
      if (holding_) return isModifier(event.key.keysym.sym);
      keyDown(event.key, machine);
      return true;
    case SDL_TEXTINPUT:
      if (!holding_) textInput(event.text.text, machine);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
      panel_->mouseEvent(event, machine);
      return true;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_JOYDEVICEADDED:
      deviceAdded(event.type == SDL_JOYDEVICEADDED ? event.jdevice.which : event.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEREMOVED:
      deviceRemoved(event.type == SDL_JOYDEVICEREMOVED ? event.jdevice.which : event.cdevice.which);
      return true;
    case SDL_CONTROLLERAXISMOTION:
      // Left stick X and Y, right stick X and Y are axes 0 to 3; the triggers are not used.
      if (event.caxis.axis <= SDL_CONTROLLER_AXIS_RIGHTY) {
        panel_->padAxis(event.caxis.axis, axisValue(event.caxis.value), machine);
      }
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      // A, B, X and Y in that order are the game port's A1, A2, B1 and B2.
      if (event.cbutton.button <= SDL_CONTROLLER_BUTTON_Y) {
        panel_->padButton(static_cast<Button>(event.cbutton.button), event.type == SDL_CONTROLLERBUTTONDOWN, machine);
      }
      return true;
    case SDL_JOYAXISMOTION:
      if (joysticks_.contains(event.jaxis.which) && event.jaxis.axis < 4) {
        panel_->padAxis(event.jaxis.axis, axisValue(event.jaxis.value), machine);
      }
      return true;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      if (joysticks_.contains(event.jbutton.which) && event.jbutton.button < 4) {
        panel_->padButton(static_cast<Button>(event.jbutton.button), event.type == SDL_JOYBUTTONDOWN, machine);
      }
      return true;
    default:
      return true;
  }
}

// Text input brings the characters, in the desktop's layout; key events bring the
// rest. A key that gives a text of its own here must not also bring its character.
void SdlHost::keyDown(const SDL_KeyboardEvent& key, Machine& machine) {
  typePending(machine);
  const SDL_Keycode sym = key.keysym.sym;
  const Uint16 mod = key.keysym.mod;
  const std::optional<std::string> text = sdlKeyText(sym, mod);
  const bool chord = (mod & (KMOD_CTRL | KMOD_ALT)) != 0;
  // Right Alt is AltGr on many layouts: when text input brings a character other
  // than the key's own, that character is what was meant.
  const bool maybeAltGr = (mod & KMOD_RALT) != 0 && (mod & (KMOD_LALT | KMOD_CTRL)) == 0 && sym >= 32 && sym < 127;
  if (maybeAltGr && text) {
    pendingChord_ = text;
    pendingBase_ = static_cast<char>(sym);
    dropText_ = false;
    return;
  }
  dropText_ = text.has_value() || (chord && !maybeAltGr);
  if (text) type(*text, machine);
}

void SdlHost::textInput(const char* text, Machine& machine) {
  if (pendingChord_) {
    // Right Alt that brings the key's own character is a plain Alt.
    const std::string_view t(text);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (t.size() == 1 && lower(t[0]) == lower(pendingBase_)) {
      typePending(machine);
      return;
    }
    pendingChord_.reset();
  } else if (dropText_) {
    dropText_ = false;
    return;
  }
  for (std::string& key : keysForText(text)) type(std::move(key), machine);
}

void SdlHost::typePending(Machine& machine) {
  if (!pendingChord_) return;
  type(std::move(*pendingChord_), machine);
  pendingChord_.reset();
}

void SdlHost::type(std::string key, Machine& machine) {
  if (key == kBreakText) {
    machine.ctrlBreak();
  } else {
    machine.typeKey(std::move(key));
  }
}

void SdlHost::deviceAdded(int index) {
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
    panel_->padsChanged(name != nullptr ? name : "connected");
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
  panel_->padsChanged(name != nullptr ? name : "joystick");
}

void SdlHost::deviceRemoved(SDL_JoystickID id) {
  if (const auto it = controllers_.find(id); it != controllers_.end()) {
    SDL_GameControllerClose(it->second);
    controllers_.erase(it);
  }
  if (const auto it = joysticks_.find(id); it != joysticks_.end()) {
    SDL_JoystickClose(it->second);
    joysticks_.erase(it);
  }
  if (controllers_.empty() && joysticks_.empty()) panel_->padsChanged({});
}

void SdlHost::layout() {
  SDL_GetRendererOutputSize(renderer_, &outputWidth_, &outputHeight_);
  const int scale = outputHeight_ >= 600 && outputWidth_ >= 1000 ? 2 : 1;
  const int panelWidth = panel_->width(scale);
  panel_->place({outputWidth_ - panelWidth, 0, panelWidth, outputHeight_}, scale);
  const int areaWidth = std::max(1, outputWidth_ - panelWidth);
  const int w = std::min(areaWidth, outputHeight_ * 4 / 3);
  const int h = w * 3 / 4;
  picture_ = {(areaWidth - w) / 2, (outputHeight_ - h) / 2, w, h};
  sharpStale_ = true;
  windowDirty_ = true;
}

void SdlHost::drawPicture(const Screen& screen) {
  const int width = screen.width();
  const int height = screen.height();
  if (frame_ == nullptr || frameWidth_ != width) {
    if (frame_ != nullptr) SDL_DestroyTexture(frame_);
    frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (frame_ == nullptr) return;
    SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
    frameWidth_ = width;
    sharpStale_ = true;
    shownGeneration_ = ~screen.generation();
  }
  if (screen.generation() != shownGeneration_) {
    const std::vector<Rgb> rgb = screen.rgbFrame();
    SDL_UpdateTexture(frame_, nullptr, rgb.data(), width * 3);
    shownGeneration_ = screen.generation();
    sharpStale_ = true;
  }

  // Each frame pixel becomes a block of whole screen pixels, the smallest at least as
  // large as the window wants; only the smoothing down to the window's size blends,
  // and only along the edges of the blocks.
  const int fx = (picture_.w + width - 1) / width;
  const int fy = (picture_.h + height - 1) / height;
  const bool exact = picture_.w == width * fx && picture_.h == height * fy;
  if (exact || SDL_RenderTargetSupported(renderer_) != SDL_TRUE) {
    SDL_RenderCopy(renderer_, frame_, nullptr, &picture_);
    return;
  }
  if (sharp_ == nullptr || sharpWidth_ != width * fx || sharpHeight_ != height * fy) {
    if (sharp_ != nullptr) SDL_DestroyTexture(sharp_);
    sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width * fx, height * fy);
    if (sharp_ == nullptr) {
      SDL_RenderCopy(renderer_, frame_, nullptr, &picture_);
      return;
    }
    SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
    sharpWidth_ = width * fx;
    sharpHeight_ = height * fy;
    sharpStale_ = true;
  }
  if (sharpStale_) {
    SDL_SetRenderTarget(renderer_, sharp_);
    SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    sharpStale_ = false;
  }
  SDL_RenderCopy(renderer_, sharp_, nullptr, &picture_);
}

void SdlHost::present(Machine& machine) {
  if (renderer_ == nullptr) return;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  drawPicture(machine.screen());
  panel_->draw(machine);
  SDL_RenderPresent(renderer_);
  windowDirty_ = false;
}

void SdlHost::programEnded(Machine& machine, int status) {
  if (window_ == nullptr) return;
  if (player_) player_->finish(machine);
  if (status == 1) {  // an error end: its report stays up
    holding_ = true;
    panel_->setNotice("The program ended with an error. Press a key or close the window.");
    present(machine);
    // Keys typed before the end were meant for the program, not to close the report.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    SDL_Event event;
    bool open = true;
    while (open) {
      if (SDL_WaitEventTimeout(&event, 100) != 0) {
        open = handle(event, machine);
        while (open && SDL_PollEvent(&event) != 0) open = handle(event, machine);
      }
      if (open && (windowDirty_ || panel_->needsDrawing(machine))) present(machine);
    }
  }
  close();
}

}  // namespace homeport
