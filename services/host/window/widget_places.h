// widget_places: where each of the panel's widgets stood in the last frame, by name,
// for the window's probe, which the tests that work the window from outside read.
//
// Implemented features:
//   [x] a widget's rectangle in the window's pixels, under a name such as
//       "axis0.slider", "button.A1" or "history.axis 0"
//   [ ] only the last frame's: a widget not drawn (its section closed) has no place
#pragma once

#include <SDL.h>

#include <map>
#include <string>

namespace homeport {

using Places = std::map<std::string, SDL_Rect>;

// The rectangle of the widget drawn last.
SDL_Rect itemRect();
// The widget drawn last, under `name`.
void place(Places& places, const std::string& name);

}  // namespace homeport
