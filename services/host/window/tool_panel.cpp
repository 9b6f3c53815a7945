/*
 * Builds the strip of sensors, buttons, printer and plots beside the picture with Dear ImGui,
 * along with the key help, notice and console laid over it, and draws them through SDL's renderer.
 * Input enters by event(), which turns the wheel over an axis into a new value or hands the event
 * to ImGui. need() compares a digest of what is shown with the one kept from the last build and so
 * tells how soon a new build is due. draw() then runs build(), or repeats the last build from a
 * texture when nothing changed. The controls act on the machine while they are being built, so the
 * order of steps inside build() matters.
 */
#include "tool_panel.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "console/machine_console.h"
#include "events/carry_out.h"
#include "game_pads.h"
#include "key_help.h"
#include "machine.h"
#include "panel_style.h"
#include "pictures.h"
#include "port_controls.h"

namespace homeport {

namespace {

// How long a notice that is not lasting stays, counted on SDL's clock from the moment it is set.
constexpr std::uint64_t kNoticeMillis = 6000;
// A click shorter than this on a button is a tap: a person's momentary press.
constexpr std::uint64_t kTapMillis = 250;

struct StateName {
  PrinterState state;
  const char* name;
  // The ending of the name in places_, as in "printer.offline", kept apart from the caption so
  // that the words on the screen can change without it.
  const char* id;
};
// The order is also the layout: drawPrinter sets two to a row, so ready and off line share the
// first row, fault and out of paper the second.
constexpr std::array<StateName, 4> kPrinterStates{{
    {PrinterState::ready, "ready", "ready"},
    {PrinterState::offline, "off line", "offline"},
    {PrinterState::fault, "fault", "fault"},
    {PrinterState::paperOut, "out of paper", "paperOut"},
}};

// The right and bottom edges are outside, so two rectangles that touch share no pixel, and an
// empty rectangle holds no point. The wheel relies on that for axes that are not drawn.
bool inside(const SDL_Rect& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// ImGui blends into the panel's texture as into the window, so what it holds is
// already multiplied by how much it covers: over the picture it is added to what the
// cover leaves, or the edges of the overlays would darken twice.
SDL_BlendMode premultiplied() {
  // The result is source + target × (1 − source alpha). White at half cover is stored as colour
  // 0.5, alpha 0.5; over white it gives 0.5 + 0.5 = 1.0, where ordinary blending would multiply
  // once more and give 0.25 + 0.5 = 0.75.
  return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                    SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
}

bool sameRect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// The picture's place counts even when the panel stays put, because the help, the console and a
// notice with the panel hidden are laid out from it.
bool sameView(const ToolPanel::View& a, const ToolPanel::View& b) {
  return a.panelShown == b.panelShown && sameRect(a.panel, b.panel) && sameRect(a.picture, b.picture);
}

bool anyOf(const std::array<std::string_view, 4>& names) {
  return std::any_of(names.begin(), names.end(), [](std::string_view n) { return !n.empty(); });
}

// A section's header, under a name the probe gives as "section:NAME".
bool section(const char* title, const char* name, Places& places) {
  // Open at first; when folded this returns false and the caller skips the section's rows, but the
  // header still gets its place.
  const bool open = ImGui::CollapsingHeader(title, ImGuiTreeNodeFlags_DefaultOpen);
  place(places, std::string("section:") + name);
  return open;
}

}  // namespace

ToolPanel::ToolPanel(SDL_Window* window, SDL_Renderer* renderer, PanelSetup setup, PortControls& controls,
                     const GamePads& pads)
    : context_(ImGui::CreateContext()),
      renderer_(renderer),
      setup_(std::move(setup)),
      controls_(controls),
      pads_(pads) {
  // CreateContext makes the new context current only when there was none before, and all the calls
  // below work on the current one.
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // a run keeps nothing for the next
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  // The built-in fixed font, at its own size and twice that: whole pixels both.
  for (const float size : {13.0F, 26.0F}) {
    ImFontConfig font;
    font.SizePixels = size;
    // The order matters: build() picks the font by scale − 1, so index 0 must be the 13-pixel font
    // and index 1 the 26-pixel one.
    io.Fonts->AddFontDefault(&font);
  }
  ImGui_ImplSDL2_InitForSDLRenderer(window);
  ImGui_ImplSDLRenderer_Init(renderer);
}

// Both backends keep their data in the context, so they are shut down while it is current and
// before it is destroyed. The texture goes first, while the renderer must still be alive.
ToolPanel::~ToolPanel() {
  if (layer_ != nullptr) SDL_DestroyTexture(layer_);
  ImGui::SetCurrentContext(context_);
  ImGui_ImplSDLRenderer_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(context_);
}

// Samples are stamped with the machine's clock, the same clock that gives the plots their present
// moment in build().
void ToolPanel::sample(Machine& machine) { history_.sample(machine.gamePort(), machine.clock().now()); }

bool ToolPanel::typing() const { return context_ != nullptr && ImGui::GetIO().WantTextInput; }

// True means the panel took the event: the wheel, or keys and text while a field is being typed
// in. Mouse movement and buttons reach ImGui too, yet return false.
bool ToolPanel::event(const SDL_Event& event, Machine& machine) {
  ImGui::SetCurrentContext(context_);
  switch (event.type) {
    case SDL_MOUSEWHEEL: {
      // Over an axis the wheel moves its value, not the panel.
      int x = 0;
      int y = 0;
      // The wheel event's own x and y are amounts of scrolling, so the mouse's position has to be
      // asked for.
      SDL_GetMouseState(&x, &y);
      for (int i = 0; i < 4; ++i) {
        if (!inside(axisBlocks_[static_cast<std::size_t>(i)], x, y)) continue;
        const int step = (SDL_GetModState() & KMOD_SHIFT) != 0 ? 10 : 1;
        // A system with reversed scrolling marks the event as flipped and gives the opposite sign.
        // A flipped y of −1 becomes +1, and with Shift held the axis goes up by 10.
        const int steps = event.wheel.y * (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1);
        const std::optional<int> now = machine.gamePort().sensor(i);
        // An axis with nothing connected has no value of its own, so the wheel counts on from the
        // remembered one.
        controls_.setAxis(i, now.value_or(controls_.remembered(i)) + steps * step, machine);
        return true;
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
      // Outside a text field keys belong to the program, so ImGui does not even see the press.
      if (!typing()) return false;
      break;
    case SDL_KEYUP:  // always, so that no key stays down in the panel's eyes
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_WINDOWEVENT: break;
    default: return false;
  }
  ImGui_ImplSDL2_ProcessEvent(&event);
  // need() answers "now" until this has counted down, one for each build. ImGui may need more than
  // one frame to show what an input did.
  inputFrames_ = 3;
  return event.type == SDL_KEYDOWN || event.type == SDL_TEXTINPUT || event.type == SDL_MOUSEWHEEL;
}

void ToolPanel::setNotice(std::string text, bool lasting) {
  notice_ = std::move(text);
  // No end time means the notice stays until another replaces it; a new notice replaces both the
  // text and the end time of the one before.
  noticeUntil_ = lasting ? std::nullopt : std::optional<std::uint64_t>(SDL_GetTicks64() + kNoticeMillis);
  ++changes_;
}

// Gathers what the panel shows that can change without an event at the window. A new row that
// shows other state needs an entry here, or the old picture stays until something else causes a
// build.
ToolPanel::Digest ToolPanel::digestOf(Machine& machine) const {
  Digest d;
  for (int i = 0; i < 4; ++i) {
    // −1 lies outside 0–255, so an axis connected at 0 still differs from one that is not
    // connected. Slots 0–3 hold the axes, 4–7 the buttons.
    d.sensors[static_cast<std::size_t>(i)] = machine.gamePort().sensor(i).value_or(-1);
    d.sensors[static_cast<std::size_t>(4 + i)] = machine.gamePort().buttonDown(static_cast<Button>(i)) ? 1 : 0;
  }
  // Two facts in one number without overlap: a state numbered 2 gives 4, or 5 while a character
  // waits.
  d.printer = static_cast<int>(machine.printerState()) * 2 + (machine.printer().waiting() ? 1 : 0);
  d.paper = paper_.generation();
  d.changes = changes_;
  d.controls = controls_.changes();
  d.pads = pads_.changes();
  d.console = console_ != nullptr ? console_->generation() : 0;
  if (setup_.attached) d.attached = setup_.attached();
  if (setup_.printerQueue) d.queue = setup_.printerQueue();
  // A step of the plots is about a pixel of their width; moving them more often would
  // redraw the whole panel for nothing a person could see, and that is most of what
  // an idle window costs. Without plots time moves nothing.
  const HistoryPlots::Frame frame{history_, paper_, setup_.wiring, machine.clock().now(), scale_};
  if (plots_.any(frame)) {
    // With a span of 5 minutes the step changes every 5000 ms: 24,999 ms gives 4 and 25,000 ms
    // gives 5. The span must not be 0.
    d.step = static_cast<std::int64_t>(SDL_GetTicks64() / (1000U * static_cast<unsigned>(plots_.spanMinutes())));
  }
  return d;
}

// Three answers: at once for what a person did or what time alone brings due, with the next
// picture for changes in the machine, or not at all.
ToolPanel::Need ToolPanel::need(Machine& machine) const {
  if (inputFrames_ > 0 || typing()) return Need::now;
  // A button pressed and not yet let go: a tap until it has been down long enough.
  for (std::size_t b = 0; b < 4; ++b) {
    // followButton runs only inside a build, and a finger resting on the mouse sends no events.
    // Without this a press would not turn into a hold when its time is reached.
    if (held_[b] && !holding_[b]) return Need::now;
  }
  // No event comes when a notice runs out, so the clock has to be looked at here; build() then
  // removes it.
  if (noticeUntil_ && SDL_GetTicks64() >= *noticeUntil_) return Need::now;
  const Digest now = digestOf(machine);
  // A key at the window (the help, a notice, the console's line) answers the person.
  if (now.changes != drawn_.changes || now.console != drawn_.console) return Need::now;
  return now == drawn_ ? Need::nothing : Need::withPicture;
}

std::vector<std::string> ToolPanel::paperShown(std::size_t last) const {
  std::vector<std::string> shown;
  const auto& lines = paper_.lines();
  // The test keeps the unsigned subtraction from wrapping. With 10 lines and last = 3 it starts at
  // 7; with 2 lines it starts at 0. A line still being printed comes on top, so up to last + 1
  // texts are returned.
  for (std::size_t i = lines.size() > last ? lines.size() - last : 0; i < lines.size(); ++i)
    shown.push_back(lines[i].text);
  if (!paper_.current().empty()) shown.push_back(paper_.current());
  return shown;
}

void ToolPanel::applyScale(int scale) {
  if (scale == scale_) return;
  scale_ = scale;
  ImGuiStyle& style = ImGui::GetStyle();
  // ScaleAllSizes multiplies the sizes where they stand, so it must start from a fresh style.
  // Going from 1 to 2 and back would otherwise leave everything doubled.
  style = ImGuiStyle();
  ImGui::StyleColorsDark(&style);
  style.WindowRounding = 0;
  style.FrameRounding = 2;
  style.ScaleAllSizes(static_cast<float>(scale));
}

// Gives a texture as large as the output, or null when the caller has to draw straight. Two kinds
// of failure are told apart: layerRefused_ is for good, a failed creation only for that size.
SDL_Texture* ToolPanel::layer(int width, int height) {
  if (layerRefused_) return nullptr;
  // After a failed creation this returns the null kept for that size, so the attempt is not
  // repeated in each frame.
  if (width == layerWidth_ && height == layerHeight_) return layer_;
  if (layer_ != nullptr) SDL_DestroyTexture(layer_);
  layerWidth_ = width;
  layerHeight_ = height;
  // A new texture has no defined content, so the build must be drawn into it before it is copied.
  layerHoldsBuild_ = false;
  if (SDL_RenderTargetSupported(renderer_) != SDL_TRUE) {
    layerRefused_ = true;
    return layer_ = nullptr;
  }
  // A size the renderer cannot make is drawn straight until the window has another.
  layer_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (layer_ == nullptr) return nullptr;
  SDL_SetTextureScaleMode(layer_, SDL_ScaleModeNearest);
  // Not every renderer supports a custom blend mode. Without it the overlays could not be laid
  // over the picture correctly, so the texture is given up altogether.
  if (SDL_SetTextureBlendMode(layer_, premultiplied()) != 0) {
    SDL_DestroyTexture(layer_);
    layerRefused_ = true;
    return layer_ = nullptr;
  }
  return layer_;
}

void ToolPanel::draw(Machine& machine, const View& view) {
  ImGui::SetCurrentContext(context_);
  // A frame that builds draws the build straight: a busy panel costs no more than it
  // did before it had a texture.
  if (!sameView(view, built_) || needsFrame(machine)) {
    build(machine, view);
    built_ = view;
    // The texture still shows the build before this one; the first frame without changes fills it
    // again.
    layerHoldsBuild_ = false;
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    return;
  }
  // Nothing new: the last build again (ImGui keeps its draw lists until the next),
  // drawn once into the texture and from then on copied.
  int outputWidth = 0;
  int outputHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  SDL_Texture* target = layer(outputWidth, outputHeight);
  if (target == nullptr) {
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    return;
  }
  if (!layerHoldsBuild_) {
    SDL_SetRenderTarget(renderer_, target);
    // Cleared to fully transparent, so that the picture shows through wherever the build draws
    // nothing.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    // The strip on the window's black, opaque, so that it shows as if drawn straight.
    if (view.panelShown) {
      // Without blending the fill replaces colour and alpha alike, whatever blend mode was set
      // before.
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderFillRect(renderer_, &view.panel);
    }
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    // Back to the window: the copies below would otherwise go into the texture itself.
    SDL_SetRenderTarget(renderer_, nullptr);
    layerHoldsBuild_ = true;
    // A notice counts only while the panel is hidden, because drawNotice otherwise puts it over
    // the strip, which is copied anyway.
    overPicture_ = helpShown_ || (console_ != nullptr && console_->isOpen()) || (!view.panelShown && !notice_.empty());
  }
  // A software renderer pays for every pixel it copies, and blending costs more than a
  // copy: the strip is copied as it is, and the rest only while something lies there.
  if (view.panelShown) {
    SDL_SetTextureBlendMode(target, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer_, target, &view.panel, &view.panel);
    SDL_SetTextureBlendMode(target, premultiplied());
  }
  if (overPicture_) {
    // The strip lies at the right, so the rest is what is left of it: with an output 1600 wide and
    // the panel at x = 1200, columns 0–1199 are copied.
    const SDL_Rect rest{0, 0, view.panelShown ? view.panel.x : outputWidth, outputHeight};
    SDL_RenderCopy(renderer_, target, &rest, &rest);
  }
}

// One whole ImGui frame, from NewFrame to Render; the caller draws the result. Scale and expired
// notice are settled first, since the layout depends on both.
void ToolPanel::build(Machine& machine, const View& view) {
  int outputWidth = 0;
  int outputHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  // An output 1399 pixels high still gets scale 1, one of 1400 gets scale 2.
  applyScale(outputHeight >= 1400 ? 2 : 1);
  if (noticeUntil_ && SDL_GetTicks64() >= *noticeUntil_) {
    notice_.clear();
    noticeUntil_.reset();
  }

  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  ImGui::PushFont(ImGui::GetIO().Fonts->Fonts[scale_ - 1]);
  // Filled anew by each build, so it holds places only for what this build shows.
  places_.clear();
  if (view.panelShown) {
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(view.panel.x), static_cast<float>(view.panel.y)));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(view.panel.w), static_cast<float>(view.panel.h)));
    constexpr ImGuiWindowFlags kFixed = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("##panel", nullptr, kFixed);
    drawHeading(machine);
    drawAxes(machine);
    drawButtons(machine);
    const HistoryPlots::Frame frame{history_, paper_, setup_.wiring, machine.clock().now(), scale_};
    // Asked before the printer is drawn, because the paper view grows into free height and must
    // leave this much for the plots under it.
    const float history = plots_.leastHeight(frame);
    drawPrinter(machine, history);
    plots_.draw(frame, ImGui::GetContentRegionAvail().y, places_);
    ImGui::End();
  }
  if (helpShown_ && !drawKeyHelp(view.picture, setup_.program, setup_.wiring, places_)) {
    helpShown_ = false;
    ++changes_;
  }
  // Drawn after the panel, so that a notice set by a control there, such as "Save as PDF", appears
  // in the same build.
  drawNotice(view);
  if (console_ != nullptr && console_->isOpen()) drawConsole(view);
  ImGui::PopFont();
  ImGui::Render();
  // Taken last, so it already counts what the controls did during this build, even where a row was
  // drawn before the change.
  drawn_ = digestOf(machine);
  // An event sets this to 3, so two more builds follow the one that acts on it, and these show the
  // rows with their new values.
  if (inputFrames_ > 0) --inputFrames_;
  ++builds_;
}

void ToolPanel::drawHeading(Machine& /*machine*/) {
  ImGui::TextUnformatted(setup_.program.c_str());
  ImGui::SameLine();
  ImGui::TextDisabled("Ctrl+F1: help");
  place(places_, "help");
  // The screenshot at the heading's end, where a desktop that keeps Print Screen for
  // itself cannot take it away.
  const float shotWidth = ImGui::CalcTextSize("screenshot").x + ImGui::GetStyle().FramePadding.x * 2;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - shotWidth));
  if (ImGui::SmallButton("screenshot")) {
    // The click only leaves a request; no picture is saved in the middle of a build.
    shotAsked_ = true;
    ++changes_;
  }
  place(places_, "screenshot");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("saves the picture, as Print Screen and Ctrl+F12 do");
  if (setup_.attached) {
    const std::string attached = setup_.attached();
    if (!attached.empty()) ImGui::TextDisabled("%s", attached.c_str());
  }
  // The sections below leave themselves out when the program uses none of their devices, so this
  // line explains the empty strip.
  if (!anyOf(setup_.wiring.axes) && !anyOf(setup_.wiring.buttons) && !setup_.wiring.prints) {
    ImGui::TextWrapped("%s reads no sensor or button and prints nothing.", setup_.program.c_str());
  }
}

void ToolPanel::drawAxes(Machine& machine) {
  // Cleared before the early return: when the section is folded, the wheel must not turn an axis
  // at the place where its row used to be.
  axisBlocks_ = {};
  if (!anyOf(setup_.wiring.axes) || !section("Sensors", "sensors", places_)) return;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float exactWidth = ImGui::CalcTextSize("0000").x + style.FramePadding.x * 2;
  for (int i = 0; i < 4; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (setup_.wiring.axes[k].empty()) continue;
    const std::string prefix = "axis" + std::to_string(i);
    const std::optional<int> sensor = machine.gamePort().sensor(i);
    // The widgets have the same names in each row; the axis number keeps their ImGui identities
    // apart.
    ImGui::PushID(i);
    // The group makes the whole row one item, whose rectangle is stored below as the area where
    // the wheel moves this axis.
    ImGui::BeginGroup();
    ImGui::Text("axis %d", i);
    if (!setup_.wiring.axes[k].empty()) {
      ImGui::SameLine();
      ImGui::TextDisabled("%.*s", static_cast<int>(setup_.wiring.axes[k].size()), setup_.wiring.axes[k].data());
    }
    bool on = sensor.has_value();
    if (ImGui::Checkbox("##on", &on)) controls_.connect(i, on, machine);
    place(places_, prefix + ".connect");
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("connected or not: with nothing connected the axis keeps its last value");
    ImGui::SameLine();
    int value = sensor.value_or(controls_.remembered(i));
    std::string format = "not connected";
    if (on) {
      format = "%d";
      // The text is a printf format, so a percent sign in the unit is doubled. The unit "%" ends
      // as "%d %%" and shows "57 %".
      for (const char c : setup_.wiring.axisUnits[k]) format += c == '%' ? std::string("%%") : std::string(1, c);
      if (!setup_.wiring.axisUnits[k].empty()) format.insert(2, " ");
    }
    // At least one pixel, because ImGui reads a width of zero as its default and a negative one as
    // a distance from the right edge.
    ImGui::SetNextItemWidth(std::max(1.0F, ImGui::GetContentRegionAvail().x - exactWidth - style.ItemSpacing.x));
    // The clamp also covers numbers typed into the slider after Ctrl+click.
    if (ImGui::SliderInt("##slider", &value, 0, 255, format.c_str(), ImGuiSliderFlags_AlwaysClamp)) {
      controls_.setAxis(i, value, machine);
    }
    place(places_, prefix + ".slider");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(exactWidth);
    int typed = value;
    // Steps of 0 hide the plus and minus buttons. The value is passed on at Enter, so a half-typed
    // number does not move the axis.
    if (ImGui::InputInt("##value", &typed, 0, 0, ImGuiInputTextFlags_EnterReturnsTrue)) {
      controls_.setAxis(i, typed, machine);
    }
    place(places_, prefix + ".value");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("type a value 0-255 and press Enter");
    ImGui::EndGroup();
    axisBlocks_[k] = itemRect();
    ImGui::PopID();
  }
}

void ToolPanel::drawButtons(Machine& machine) {
  if (!anyOf(setup_.wiring.buttons) || !section("Buttons", "buttons", places_)) return;
  const ImGuiStyle& style = ImGui::GetStyle();
  const auto wired = static_cast<float>(std::count_if(setup_.wiring.buttons.begin(), setup_.wiring.buttons.end(),
                                                      [](std::string_view n) { return !n.empty(); }));
  // At least one button is wired here, so this does not divide by zero. With 400 pixels, four
  // buttons and gaps of 8, each gets (400 − 24) / 4 = 94.
  const float width = (ImGui::GetContentRegionAvail().x - (wired - 1) * style.ItemSpacing.x) / wired;
  bool first = true;
  for (std::size_t b = 0; b < 4; ++b) {
    if (setup_.wiring.buttons[b].empty()) continue;
    if (!first) ImGui::SameLine();
    first = false;
    // Lit by what the game port says, not by the mouse, so a press from elsewhere shows as well.
    const bool down = machine.gamePort().buttonDown(static_cast<Button>(b));
    int colours = 0;
    if (down) {
      for (const ImGuiCol c : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive}) {
        ImGui::PushStyleColor(c, kLit);
      }
      ImGui::PushStyleColor(ImGuiCol_Text, kInk);
      // Three button colours and the text colour; a lock adds the border. The count must match the
      // pushes, or the pop below unbalances ImGui's stack.
      colours = 4;
    }
    if (locked_[b]) {
      ImGui::PushStyleColor(ImGuiCol_Border, kLine);
      ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 2.0F * static_cast<float>(scale_));
      ++colours;
    }
    const std::string caption = std::string(kButtonNames[b]) + "  " + std::string(setup_.wiring.buttons[b]);
    ImGui::Button(caption.c_str(), ImVec2(width, ImGui::GetFrameHeight() * 1.5F));
    // Popped before followButton runs, since that may change locked_[b] and the pop would then not
    // match the push.
    if (locked_[b]) ImGui::PopStyleVar();
    ImGui::PopStyleColor(colours);
    place(places_, std::string("button.") + kButtonNames[b]);
    // It asks ImGui about the last item, so no other widget may come between the button and this
    // call.
    followButton(b, machine);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("click: a press the program reads once; hold: down until let go; right button: lock");
  }
  for (const std::string& pad : pads_.names()) ImGui::TextWrapped("game controller: %s", pad.c_str());
}

// Turns the mouse on one button into a tap, a hold or a lock. Let go after 100 ms it is a tap;
// kept down for 400 ms it is a hold from 250 ms until the release. The port is told of a hold only
// when the state changes.
void ToolPanel::followButton(std::size_t b, Machine& machine) {
  const auto button = static_cast<Button>(b);
  const std::uint64_t now = SDL_GetTicks64();
  const bool held = ImGui::IsItemActive();
  if (ImGui::IsItemActivated()) pressedAt_[b] = now;
  const bool wasDown = holding_[b] || locked_[b];
  if (held && !holding_[b] && now - pressedAt_[b] >= kTapMillis) holding_[b] = true;
  if (!held && held_[b]) {
    // Let go: a press too short to have been held down is the program's one reading.
    if (!holding_[b] && !locked_[b]) controls_.tap(button, machine);
    // A locked button stays down after this, because the state below is hold or lock.
    holding_[b] = false;
  }
  held_[b] = held;
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) locked_[b] = !locked_[b];
  const bool down = holding_[b] || locked_[b];
  if (down != wasDown) controls_.hold(PortControls::Hand::panel, button, down, machine);
}

void ToolPanel::drawPrinter(Machine& machine, float below) {
  if (!setup_.wiring.prints || !section("Printer", "printer", places_)) return;
  const float charWidth = ImGui::CalcTextSize("M").x;
  const auto columns = [&](float width) { return static_cast<std::size_t>(std::max(1.0F, width / charWidth)); };
  // A file's path on its line, cut at the front, and what follows it on the next.
  const std::string& destination = setup_.printerDestination;
  // Only a destination that starts with a slash is split: "/tmp/out.txt (new file)" gives the path
  // and, on the next line, "new file". Otherwise note is npos and the substr below takes the whole
  // text.
  const std::size_t note = destination.starts_with('/') ? destination.find(" (") : std::string::npos;
  const std::string to =
      pathShown(destination.substr(0, note), std::max<std::size_t>(columns(ImGui::GetContentRegionAvail().x), 4) - 3);
  ImGui::Text("to %s", to.c_str());
  place(places_, "printer.to");
  if (ImGui::IsItemHovered() && to != destination) ImGui::SetTooltip("%s", destination.c_str());
  if (note != std::string::npos) {
    std::string said = destination.substr(note + 2);
    if (said.ends_with(')')) said.pop_back();
    ImGui::TextDisabled("%s", said.c_str());
  }
  if (const std::string queue = setup_.printerQueue ? setup_.printerQueue() : std::string(); !queue.empty()) {
    ImGui::TextWrapped("%s", queue.c_str());
    place(places_, "printer.queue");
  }
  const PrinterState state = machine.printerState();
  const float half = ImGui::GetContentRegionAvail().x / 2;
  for (std::size_t k = 0; k < kPrinterStates.size(); ++k) {
    if (ImGui::RadioButton(kPrinterStates[k].name, state == kPrinterStates[k].state)) {
      // The mark follows the machine's own state; a click is carried out as an event at the
      // machine's present time rather than set here.
      tryCarryOut(event::SetPrinter{kPrinterStates[k].state}, machine.clock().now(), machine);
      ++changes_;
    }
    place(places_, std::string("printer.") + kPrinterStates[k].id);
    if (k % 2 == 0) ImGui::SameLine(half);
  }
  if (machine.printer().waiting()) {
    ImGui::PushStyleColor(ImGuiCol_Text, kWarn);
    ImGui::TextWrapped("a character waits for the printer (it gives up after %d s)",
                       static_cast<int>(Printer::kTimeOut / kUnitsPerSecond));
    ImGui::PopStyleColor();
  }
  // The paper between three rows and eight, as the rows under it leave room.
  const float row = ImGui::GetTextLineHeightWithSpacing();
  const float frame = ImGui::GetStyle().WindowPadding.y * 2 + ImGui::GetStyle().ItemSpacing.y;
  // What remains after the plots and the line that counts the printed lines. With rows of 17 and a
  // frame of 20 the paper is 71 to 156 pixels high: room for 100 gives 100, room for 30 still
  // gives 71.
  const float room = ImGui::GetContentRegionAvail().y - below - row - ImGui::GetStyle().ItemSpacing.y;
  drawPaper(std::clamp(room, row * 3 + frame, row * 8 + frame));
  ImGui::TextDisabled("%zu lines printed in this run", paper_.printedCount());
  if (setup_.savePaper) {
    ImGui::SameLine();
    if (ImGui::SmallButton("Save as PDF")) savePaper(machine);
    place(places_, "savePdf");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("this run's lines as pages, as --printer pdf:FILE prints them");
    if (!paperSaved_.empty()) {
      ImGui::TextDisabled(
          "%s", pathShown(paperSaved_, std::max<std::size_t>(columns(ImGui::GetContentRegionAvail().x), 4)).c_str());
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", paperSaved_.c_str());
    }
  }
}

// Leaves its outcome in paperSaved_, which stands under the button, whether it worked or not. Only
// an attempt to write also raises a notice.
void ToolPanel::savePaper(Machine& machine) {
  ++changes_;
  std::vector<std::string> lines;
  for (const PrintedLine& line : paper_.lines()) lines.push_back(line.text);
  if (!paper_.current().empty()) lines.push_back(paper_.current());
  if (lines.empty()) {
    paperSaved_ = "nothing printed yet: no paper to save";
    return;
  }
  const std::string folder = screenshotFolder();
  if (folder.empty()) {
    paperSaved_ = "no home folder: nowhere to save the paper";
    return;
  }
  if (const auto why = makeFolder(folder)) {
    paperSaved_ = *why;
    return;
  }
  const std::string base = freeShotName(folder, setup_.program + "-paper", machine.clock().wallTime(), "");
  std::string path = base + ".pdf";
  // The first free name is taken, so an earlier file is kept: base.pdf, then base-2.pdf, then
  // base-3.pdf.
  for (int n = 2; std::filesystem::exists(path); ++n) path = base + "-" + std::to_string(n) + ".pdf";
  const std::string error = setup_.savePaper(lines, path);
  paperSaved_ = error.empty() ? "saved as " + path : "not saved: " + error;
  setNotice(paperSaved_);
}

// The paper, dark on light, wrapped at its width, the newest line at the foot while
// the view is there.
void ToolPanel::drawPaper(float height) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, kPaper);
  ImGui::PushStyleColor(ImGuiCol_Text, kInk);
  ImGui::BeginChild("paper", ImVec2(0, height), true);
  // Read before the new rows are added, since they move the foot. The pixel of tolerance allows
  // for rounding.
  const bool atFoot = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0F;
  const auto columns = static_cast<std::size_t>(std::max(
      8.0F, (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ScrollbarSize) / ImGui::CalcTextSize("M").x));
  // The wrapped rows are kept between builds and made again only when the width or the paper has
  // changed.
  if (columns != paperColumns_ || paper_.generation() != paperRowsGeneration_) {
    paperRows_.clear();
    const auto add = [&](const std::string& line) {
      for (std::string& r : paperRows(line, columns)) paperRows_.push_back(std::move(r));
    };
    for (const PrintedLine& line : paper_.lines()) add(line.text);
    if (!paper_.current().empty()) add(paper_.current());
    paperColumns_ = columns;
  }
  if (paperRows_.empty()) {
    ImGui::TextUnformatted("(nothing printed in this run)");
  } else {
    // Only the rows in view are handed to ImGui. This needs rows of equal height, which holds
    // because the lines are already wrapped.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(paperRows_.size()));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
        ImGui::TextUnformatted(paperRows_[static_cast<std::size_t>(i)].c_str());
    }
  }
  // Follows the print only if the view was at the foot, so someone reading further up is not
  // pulled away.
  if (paper_.generation() != paperShownGeneration_ && atFoot) ImGui::SetScrollHereY(1.0F);
  paperShownGeneration_ = paper_.generation();
  paperRowsGeneration_ = paper_.generation();
  ImGui::EndChild();
  ImGui::PopStyleColor(2);
  place(places_, "paperView");
}

// At the foot of the panel, over what is there, so that nothing moves under the mouse;
// over the picture while the panel is hidden.
void ToolPanel::drawNotice(const View& view) {
  if (notice_.empty()) return;
  const SDL_Rect& under = view.panelShown ? view.panel : view.picture;
  // The pivot (0, 1) pins the lower left corner, so a longer notice grows upwards.
  ImGui::SetNextWindowPos(ImVec2(static_cast<float>(under.x) + 4, static_cast<float>(under.y + under.h) - 4),
                          ImGuiCond_Always, ImVec2(0.0F, 1.0F));
  ImGui::SetNextWindowBgAlpha(0.85F);
  ImGui::Begin("##notice", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoInputs |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::PushTextWrapPos(static_cast<float>(under.w) - 24.0F * static_cast<float>(scale_));
  ImGui::TextColored(kWarn, "%s", notice_.c_str());
  ImGui::PopTextWrapPos();
  ImGui::End();
}

// The console lies over the foot of the picture, as wide as it: the page of the last
// help or show, then the prompt line with its cursor.
void ToolPanel::drawConsole(const View& view) {
  const auto x = static_cast<float>(view.picture.x);
  const auto w = static_cast<float>(view.picture.w);
  ImGui::SetNextWindowPos(ImVec2(x, static_cast<float>(view.picture.y + view.picture.h)), ImGuiCond_Always,
                          ImVec2(0.0F, 1.0F));
  ImGui::SetNextWindowSize(ImVec2(w, 0.0F));
  ImGui::SetNextWindowBgAlpha(0.9F);
  // The window takes no input, so it does not make typing() true and event() leaves the keys to
  // the caller.
  ImGui::Begin("##console", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoInputs |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
  for (const std::string& line : console_->page()) ImGui::TextUnformatted(line.c_str());
  const ConsolePrompt& prompt = console_->prompt();
  const float charWidth = ImGui::CalcTextSize("M").x;
  const auto columns =
      static_cast<std::size_t>(std::max(8.0F, (w - 2 * ImGui::GetStyle().WindowPadding.x) / charWidth));
  std::size_t cursor = 0;
  const std::string shown = prompt.shown(columns, cursor);
  const bool fault = !prompt.message().empty() && prompt.messageIsFault();
  // Taken before the line is drawn, because drawing moves ImGui's position on to the next row.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (fault) {
    ImGui::TextColored(kWarn, "%s", shown.c_str());
  } else {
    ImGui::TextUnformatted(shown.c_str());
  }
  place(places_, "console");
  // While a message stands in the prompt line there is no text to edit, so no cursor is drawn.
  if (prompt.message().empty()) {
    // The cursor: a bar before the character it stands on.
    const float cx = at.x + ImGui::CalcTextSize(shown.c_str(), shown.c_str() + std::min(cursor, shown.size())).x;
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(cx, at.y), ImVec2(cx + 2.0F, at.y + ImGui::GetFontSize()),
                                              ImGui::GetColorU32(ImGuiCol_Text));
  }
  ImGui::End();
}

}  // namespace homeport
