// screenshot: what Print Screen saves: the frame as a headless snapshot writes it,
// 320 × 200 (640 × 200), and the picture as the window shows it, side by side in the
// user's pictures folder.
//
// Implemented features:
//   [x] the frame's PNG byte for byte a headless snapshot's
//   [x] the picture as shown read back from the renderer before the panel is drawn
//       over the window
//   [x] a line for the panel's notice either way: what was saved where, or why not
#pragma once

#include <SDL.h>

#include <string>

#include "clock.h"
#include "screen.h"

namespace homeport {

// Saves the screen's frame and `picture`, the part of the renderer's target that
// shows it, named for `program` at the clock's time of day; the notice that says so.
std::string saveScreenshot(SDL_Renderer* renderer, const SDL_Rect& picture, const Screen& screen,
                           const std::string& program, const Clock& clock);

}  // namespace homeport
