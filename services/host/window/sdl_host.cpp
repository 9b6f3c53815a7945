#include "sdl_host.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "console/key_router.h"
#include "events/carry_out.h"
#include "icon.h"
#include "machine.h"
#include "panel_style.h"
#include "pc_keys.h"
#include "screenshot.h"
#include "sdl_keys.h"

// Last, as it brings Xlib's macros: only the display's connection is taken from it.
#include <SDL_syswm.h>

namespace homeport {

namespace {

using namespace std::chrono_literals;

constexpr Uint32 kSubsystems = SDL_INIT_VIDEO;
// Longer than a pass of the programs, short enough that nobody sees a value wait.
constexpr auto kPanelWaitsAtMost = 100ms;
constexpr Uint32 kPadSubsystems = SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK;

// A hang-up (the terminal or session that started the window has gone) ends the run
// as a closed window does, its end course and all; SDL itself makes SIGTERM and
// SIGINT a quit. Only a flag is set here, read where the window's events are.
volatile std::sig_atomic_t hungUp = 0;
struct sigaction beforeHangUp {};

void onHangUp(int) { hungUp = 1; }

bool isModifier(SDL_Keycode key) {
  switch (key) {
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR: return true;
    default: return false;
  }
}

// The suite's house as the window's icon.
void setIcon(SDL_Window* window) {
  constexpr int kScale = 4;
  constexpr int kSide = kIconGlyphSide * kScale;
  std::vector<Rgb> pixels = houseIcon(kScale);
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kSide, kSide, 24, kSide * 3, SDL_PIXELFORMAT_RGB24);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

constexpr int kMinWidth = 640;
constexpr int kMinHeight = 400;

// The panel takes what the picture at the window's full height leaves, within bounds:
// enough for its widgets, never so much that the picture starves.
int panelWidthFor(int width, int height) {
  const int scale = height >= 1400 ? 2 : 1;
  return std::clamp(width - height * 4 / 3, 280 * scale, 420 * scale);
}

// The picture's height at start: 720 when the desktop has room for it and the panel.
int startPictureHeight() {
  SDL_Rect usable{0, 0, 1280, 800};
  SDL_GetDisplayUsableBounds(0, &usable);
  for (const int height : {720, 600, 480}) {
    if (height + 48 <= usable.h && height * 4 / 3 + 340 <= usable.w) return height;
  }
  return kMinHeight;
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

// The display's connection, which the live clock watches while it sleeps, so that an
// event from the desktop wakes it: X11's. Elsewhere (Wayland, SDL's dummy driver) -1,
// and the window's events are looked at once a batch.
int displayConnection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return -1;
  return ConnectionNumber(info.info.x11.display);
}

}  // namespace

std::unique_ptr<SdlHost> SdlHost::open(PanelSetup setup, ScriptPlayer* player, std::string& reason) {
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
    reason = std::string("cannot reach the display") + (display != nullptr ? std::string(" ") + display : "") + " (" +
             SDL_GetError() + ")";
    return nullptr;
  }
  // Sensors keep working while the window is in the background.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // A missing controller subsystem costs only the controllers.
  const Uint32 subsystems = kSubsystems | (SDL_InitSubSystem(kPadSubsystems) == 0 ? kPadSubsystems : 0);

  const int height = startPictureHeight();
  const int width = std::max(kMinWidth, height * 4 / 3 + 340);
  if (setup.program.empty()) setup.program = "homeport";
  SDL_Window* window = SDL_CreateWindow(setup.program.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                        height, SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    reason = SDL_GetError();
    SDL_QuitSubSystem(subsystems);
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, kMinWidth, kMinHeight);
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
  return std::unique_ptr<SdlHost>(new SdlHost(window, renderer, subsystems, player, std::move(setup)));
}

SdlHost::SdlHost(SDL_Window* window, SDL_Renderer* renderer, Uint32 subsystems, ScriptPlayer* player, PanelSetup setup)
    : window_(window),
      renderer_(renderer),
      subsystems_(subsystems),
      player_(player),
      program_(setup.program),
      console_(setup.wiring),
      pictureView_(renderer),
      controls_(setup.wiring) {
  panel_ = std::make_unique<ToolPanel>(window, renderer, std::move(setup), controls_, pads_);
  panel_->showConsole(&console_);
  if (const char* probe = std::getenv("HOMEPORT_WINDOW_PROBE"); probe && *probe) probePath_ = probe;
  title_ = program_;
  SDL_StartTextInput();
  layout();
  hungUp = 0;
  struct sigaction action {};
  action.sa_handler = onHangUp;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGHUP, &action, &beforeHangUp);
  // A hang-up the process was told to ignore (nohup) stays ignored.
  if (beforeHangUp.sa_handler == SIG_IGN) ::sigaction(SIGHUP, &beforeHangUp, nullptr);
}

SdlHost::~SdlHost() {
  ::sigaction(SIGHUP, &beforeHangUp, nullptr);
  close();
  SDL_QuitSubSystem(subsystems_);
}

void SdlHost::close() {
  // For the benchmark: how often an unchanging picture was shown again.
  if (window_ != nullptr && std::getenv("HOMEPORT_STATS") != nullptr) {
    const double seconds = std::chrono::duration<double>(Clock::now() - opened_).count();
    std::fprintf(stderr, "window: %llu frames presented in %.2f s\n", static_cast<unsigned long long>(presents_),
                 seconds);
    std::fprintf(stderr, "window: %llu pictures uploaded, %llu panels built\n",
                 static_cast<unsigned long long>(pictureView_.uploads()),
                 static_cast<unsigned long long>(panel_->builds()));
  }
  pads_.close();
  panel_.reset();
  pictureView_.release();
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  renderer_ = nullptr;
  window_ = nullptr;
}

std::optional<Time> SdlHost::nextEventTime(Time now) { return liveEventTime(player_, now); }

void SdlHost::attach(Machine& machine) {
  machine.printer().addWatcher([this, &machine](std::uint8_t byte) { printed(byte, machine.clock().now()); });
}

void SdlHost::deliverDue(Machine& machine) {
  if (player_) player_->deliverDue(machine);
  if (!watching_) {
    watching_ = true;
    machine.clock().wakeOnInput(displayConnection(window_));
  }
  const auto now = Clock::now();
  const bool eventCame = machine.clock().inputCame();
  if (eventCame || now - lastPoll_ >= kLiveInputEvery) {
    lastPoll_ = now;
    // A controller's stick is read only as often as the window's events, which wake
    // nothing: while one is plugged in the batch stays short.
    if (!pads_.names().empty()) machine.clock().changed();
    SDL_Event event;
    // A closed window is the end line of a script, so that a recording has it.
    while (SDL_PollEvent(&event) != 0) {
      if (!handle(event, machine)) carryOut(event::End{}, machine.clock().now(), machine);
    }
    if (hungUp != 0) carryOut(event::End{}, machine.clock().now(), machine);
    typePending(machine);
    panel_->sample(machine);
    updateTitle(machine);
  }
  if (now - lastPresent_ < liveDrawEvery(machine.clock())) return;
  // What the machine changed on the panel shows with the picture it changes next (a
  // value set now is on the screen a pass later), so that one frame shows both.
  const ToolPanel::Need panel = panel_->need(machine);
  if (panel != ToolPanel::Need::withPicture) {
    panelWaits_.reset();
  } else if (!panelWaits_) {
    panelWaits_ = now;
  }
  const bool panelDue = panel == ToolPanel::Need::now || (panelWaits_ && now - *panelWaits_ >= kPanelWaitsAtMost);
  if (pictureView_.behind(machine.screen()) || windowDirty_ || shotWanted_ || panelDue) {
    lastPresent_ = now;
    panelWaits_.reset();
    present(machine);
    machine.clock().changed();
  }
}

bool SdlHost::handle(const SDL_Event& event, Machine& machine) {
  switch (event.type) {
    case SDL_QUIT: return false;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_RESIZED) {
        layout();
      }
      windowDirty_ = true;
      panel_->event(event, machine);
      return true;
    case SDL_KEYDOWN:
      if (hostKey(event.key, machine)) return true;
      if (panel_->event(event, machine)) return true;  // a value being typed
      // While the report of an error end is up, a key (not a modifier alone) ends it.
      if (holding_) return isModifier(event.key.keysym.sym);
      keyDown(event.key, machine);
      return true;
    case SDL_KEYUP: panel_->event(event, machine); return true;
    case SDL_TEXTINPUT:
      if (panel_->event(event, machine)) return true;
      if (!holding_) textInput(event.text.text, machine);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL: panel_->event(event, machine); return true;
    case SDL_RENDER_TARGETS_RESET:
      // What was drawn into the panel's texture is gone.
      panel_->targetsLost();
      windowDirty_ = true;
      return true;
    default: pads_.event(event, machine); return true;
  }
}

bool SdlHost::hostKey(const SDL_KeyboardEvent& key, Machine& machine) {
  const SDL_Keycode sym = key.keysym.sym;
  const Uint16 mod = key.keysym.mod;
  const bool alt = (mod & KMOD_ALT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  if ((alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) || (sym == SDLK_F11 && !alt && !ctrl)) {
    if (key.repeat == 0) {
      fullscreen_ = !fullscreen_;
      SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      layout();
    }
  } else if (sym == SDLK_VOLUMEUP || sym == SDLK_VOLUMEDOWN || sym == SDLK_AUDIOMUTE) {
    // The keyboard's own volume keys, where the desktop leaves them to the window.
    const char scan = sym == SDLK_AUDIOMUTE ? 101 : sym == SDLK_VOLUMEDOWN ? 102 : 103;
    if (const auto said = turnVolume(std::string{'\0', scan}, volume_)) panel_->setNotice(*said);
    windowDirty_ = true;
  } else if ((sym == SDLK_PRINTSCREEN && !alt) || (ctrl && !alt && sym == SDLK_F12)) {
    // Ctrl+F12 for the desktops that keep Print Screen for their own screenshots.
    if (key.repeat == 0) shotWanted_ = true;
  } else if (ctrl && !alt && sym == SDLK_F1) {
    if (key.repeat == 0) panel_->toggleHelp();
  } else if (ctrl && !alt && sym == SDLK_RIGHTBRACKET) {
    // The console key opens the console, and closes it, as in the terminal.
    if (key.repeat == 0) type(std::string(kConsoleKeyText), machine);
  } else if (ctrl && !alt && sym == SDLK_F2) {
    if (key.repeat == 0) {
      panelShown_ = !panelShown_;
      layout();
    }
  } else {
    return false;
  }
  dropText_ = true;  // no character of a host key reaches the program
  return true;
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
  const RoutedKey routed = routeKey(std::move(key), console_, volume_, machine);
  if (routed.went == KeyWent::volume) {
    panel_->setNotice(routed.notice);
    windowDirty_ = true;
  }
}

void SdlHost::layout() {
  SDL_GetRendererOutputSize(renderer_, &outputWidth_, &outputHeight_);
  const int panelWidth = panelShown_ ? panelWidthFor(outputWidth_, outputHeight_) : 0;
  panelArea_ = {outputWidth_ - panelWidth, 0, panelWidth, outputHeight_};
  const int areaWidth = std::max(1, outputWidth_ - panelWidth);
  // The full height when the width allows it, else the full width: 4:3 either way.
  const bool fullHeight = areaWidth * 3 >= outputHeight_ * 4;
  const int w = fullHeight ? outputHeight_ * 4 / 3 : areaWidth;
  const int h = fullHeight ? outputHeight_ : areaWidth * 3 / 4;
  picture_ = {(areaWidth - w) / 2, (outputHeight_ - h) / 2, w, h};
  windowDirty_ = true;
}

void SdlHost::present(Machine& machine) {
  if (renderer_ == nullptr) return;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  pictureView_.draw(machine.screen(), picture_);
  if (shotWanted_) {
    shotWanted_ = false;
    panel_->setNotice(saveScreenshot(renderer_, picture_, machine.screen(), program_, machine.clock()));
  }
  panel_->draw(machine, {panelArea_, panelShown_, picture_});
  // The panel's button: the picture as it stands in the next frame.
  if (panel_->takeShotAsked()) shotWanted_ = true;
  SDL_RenderPresent(renderer_);
  windowDirty_ = false;
  ++presents_;
  if (!probePath_.empty()) writeProbe(machine);
}

void SdlHost::updateTitle(Machine& machine) {
  std::string title = program_;
  if (endedByError_) {
    title += " - ended by an error";
  } else if (machine.printer().waiting()) {
    title += " - waiting for the printer";
  }
  if (title == title_) return;
  title_ = title;
  SDL_SetWindowTitle(window_, title_.c_str());
}

// One line a fact, "name x y w h" for a place; the file is replaced whole, so that a
// reader never sees half of it.
void SdlHost::writeProbe(Machine& machine) {
  std::string text;
  const auto rect = [&text](const std::string& name, const SDL_Rect& r) {
    text += name + " " + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " +
            std::to_string(r.h) + "\n";
  };
  SDL_Rect window{};
  SDL_GetWindowPosition(window_, &window.x, &window.y);
  SDL_GetWindowSize(window_, &window.w, &window.h);
  rect("window", window);
  rect("picture", picture_);
  if (panelShown_) rect("panel", panelArea_);
  for (const auto& [name, r] : panel_->places()) rect(name, r);
  text += "title " + title_ + "\n";
  text += std::string("fullscreen ") + (fullscreen_ ? "1" : "0") + "\n";
  text += std::string("focused ") + ((SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0 ? "1" : "0") + "\n";
  for (const std::string& pad : pads_.names()) text += "pad " + pad + "\n";
  // What the machine sees, so that a test knows its clicks arrived before it looks further.
  static constexpr std::array<const char*, 4> kStates{"ready", "offline", "fault", "paperOut"};
  text += std::string("printer ") + kStates[static_cast<std::size_t>(machine.printerState())] + "\n";
  for (int i = 0; i < 4; ++i) {
    const std::optional<int> v = machine.gamePort().sensor(i);
    text += "axis " + std::to_string(i) + " " + (v ? std::to_string(*v) : std::string("none")) + "\n";
  }
  for (std::size_t b = 0; b < 4; ++b) {
    if (machine.gamePort().buttonDown(static_cast<Button>(b))) text += std::string("down ") + kButtonNames[b] + "\n";
  }
  text += std::string("typing ") + (panel_->typing() ? "1" : "0") + "\n";
  // How often the picture and the panel were drawn anew, so that a test sees what a frame cost.
  text += "drawn " + std::to_string(pictureView_.uploads()) + " " + std::to_string(panel_->builds()) + "\n";
  for (const std::string& line : panel_->paperShown(40)) text += "paper " + line + "\n";
  if (console_.isOpen()) {
    std::size_t cursor = 0;
    text += "console " + console_.prompt().shown(200, cursor) + "\n";
  }
  if (text == probeWritten_) return;
  probeWritten_ = text;
  const std::string temporary = probePath_ + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << text;
  }
  std::rename(temporary.c_str(), probePath_.c_str());
}

void SdlHost::programEnded(Machine& machine, int status) {
  if (window_ == nullptr) return;
  machine.clock().wakeOnInput(-1);
  if (player_) player_->finish(machine);
  if (status == 1) {  // an error end: its report stays up
    holding_ = true;
    endedByError_ = true;
    updateTitle(machine);
    panel_->setNotice("The program ended with an error. Press a key or close the window.", true);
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
      if (hungUp != 0) open = false;
      if (open && (windowDirty_ || shotWanted_ || panel_->needsFrame(machine))) present(machine);
    }
  }
  close();
}

}  // namespace homeport
