/*
 * Builds the help window anew in each frame it is called for, from the program's wiring, the
 * kHostKeys table and fixed lines on the panel. It keeps no state of its own: the caller learns
 * from the result that the window was closed and decides whether to call again.
 */
#include "key_help.h"

#include <imgui.h>

namespace homeport {

namespace {

const ImVec4 kHeading{0.33F, 1.0F, 1.0F, 1.0F};

}  // namespace

bool drawKeyHelp(const SDL_Rect& picture, const std::string& program, const Wiring& wiring, Places& places) {
  // The pivot of 0.5 puts the window's own centre on the picture's centre, and setting it in every
  // frame keeps it there when the picture moves or changes size.
  ImGui::SetNextWindowPos(ImVec2(static_cast<float>(picture.x) + static_cast<float>(picture.w) / 2,
                                 static_cast<float>(picture.y) + static_cast<float>(picture.h) / 2),
                          ImGuiCond_Always, ImVec2(0.5F, 0.5F));
  ImGui::SetNextWindowBgAlpha(1.0F);  // opaque: the picture's text must not show through
  bool open = true;
  ImGui::Begin("Keys and help (Ctrl+F1)", &open,
               ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove);
  place(places, "helpWindow");
  // The window sizes itself to its contents, so the wrapping needs a width of its own, here 34
  // font heights.
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 34);
  ImGui::TextColored(kHeading, "%s's keys", program.c_str());
  const std::string_view keys = wiring.keys.empty() ? "quits; other keys are ignored" : wiring.keys;
  // A string_view need not end in a null, so its length is passed along; the table's cells pass an
  // end pointer for the same reason.
  ImGui::BulletText("Q or q %.*s", static_cast<int>(keys.size()), keys.data());
  ImGui::BulletText("Ctrl+Pause, Ctrl+Scroll Lock or Ctrl+C is Ctrl-Break");
  ImGui::Spacing();
  ImGui::TextColored(kHeading, "The window's keys (the program never sees them)");
  if (ImGui::BeginTable("hostKeys", 2, ImGuiTableFlags_SizingFixedFit)) {
    for (const HostKey& key : kHostKeys) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(key.keys.data(), key.keys.data() + key.keys.size());
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(key.does.data(), key.does.data() + key.does.size());
    }
    // EndTable belongs only to a BeginTable that returned true, whereas End below is due whatever
    // Begin returned.
    ImGui::EndTable();
  }
  ImGui::Spacing();
  ImGui::TextColored(kHeading, "The panel");
  // Bullets that wrap within the help's width, as BulletText does not.
  const auto bullet = [](const char* text) {
    ImGui::Bullet();
    ImGui::TextWrapped("%s", text);
  };
  bullet("drag a slider; over it the wheel moves one step, Shift+wheel ten");
  bullet("type an exact value in the box beside it and press Enter");
  bullet("the tick box connects or disconnects a sensor");
  bullet("click a button (under 250 ms) for a press the program reads once; held longer it is down until "
         "let go; the right mouse button locks it");
  bullet("the screenshot button saves the picture, as Print Screen and Ctrl+F12 do");
  bullet("a game controller drives the same axes and buttons: sticks 0-3, A B X Y");
  ImGui::PopTextWrapPos();
  ImGui::End();
  return open;
}

}  // namespace homeport
