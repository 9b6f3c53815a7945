/*
 * Turns the corners of the ImGui item drawn last into a rectangle and files it under a name,
 * replacing an earlier entry.
 */
#include "widget_places.h"

#include <imgui.h>

namespace homeport {

SDL_Rect itemRect() {
  const ImVec2 a = ImGui::GetItemRectMin();
  const ImVec2 b = ImGui::GetItemRectMax();
  return {static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x - a.x), static_cast<int>(b.y - a.y)};
}

void place(Places& places, const std::string& name) { places[name] = itemRect(); }

}  // namespace homeport
