// picture_view: the adapter's frame on the window's renderer, at the 4:3 shape of a
// monitor with crisp pixels: each pixel of the frame a block of whole screen pixels,
// smoothed only where the blocks meet, down to the size the window has.
//
// Implemented features:
//   [x] the 320 × 200 and 640 × 200 frames, the texture made again when the width
//       changes
//   [x] a new frame uploaded only when the screen has one; the blocks drawn again
//       only when the frame or the window's size changed
//   [x] exact multiples drawn straight; a renderer without target textures gets
//       the frame scaled by nearest pixel
#pragma once

#include <SDL.h>

#include <cstdint>

#include "screen.h"

namespace homeport {

class PictureView {
 public:
  explicit PictureView(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~PictureView() { release(); }
  PictureView(const PictureView&) = delete;
  PictureView& operator=(const PictureView&) = delete;

  // True when the screen holds a frame not shown yet.
  bool behind(const Screen& screen) const { return screen.generation() != shownGeneration_; }
  // The window's size changed: the blocks are made again for the next frame.
  void resized() { sharpStale_ = true; }
  // Draws the screen's frame into `area` of the window.
  void draw(const Screen& screen, const SDL_Rect& area);
  // Lets go of the textures, before their renderer goes.
  void release();

 private:
  SDL_Renderer* renderer_;
  SDL_Texture* frame_ = nullptr;  // the frame at its own size
  SDL_Texture* sharp_ = nullptr;  // the frame at whole multiples, smoothed to the window
  int frameWidth_ = 0;
  int sharpWidth_ = 0;
  int sharpHeight_ = 0;
  bool sharpStale_ = true;
  std::uint64_t shownGeneration_ = ~std::uint64_t{0};
};

}  // namespace homeport
