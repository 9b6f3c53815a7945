// picture_view: the adapter's frame on the window's renderer, at the 4:3 shape of a
// monitor with crisp pixels: each pixel of the frame a block of whole screen pixels,
// smoothed only where the blocks meet, down to the size the window has.
//
// Implemented features:
//   [x] the 320 × 200 and 640 × 200 frames, the texture made again when the frame's
//       width or the window's size changes
//   [x] a new frame uploaded only when a pixel of it changed, not at every change of
//       the screen's count (a box drawn and taken away again between two frames)
//   [x] the smoothing made on the processor, once for each frame and size
//       (smoothPicture), only along an axis whose blocks do not fill it exactly: a
//       frame shown again costs one plain copy, on any renderer, software OpenGL too
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "screen.h"

namespace homeport {

// The frame (`width` × `height`, row by row) as the window shows it at `w` × `h`: each
// frame pixel made a block of whole pixels, the smallest blocks that reach the size,
// then taken down to it linearly, as a texture's linear filter would, so that a
// pixel mixes two colours only where blocks meet. Into `picture`, packed 0xAARRGGBB
// (alpha FF), row by row.
void smoothPicture(const std::vector<Rgb>& frame, int width, int height, int w, int h,
                   std::vector<std::uint32_t>& picture);

class PictureView {
 public:
  explicit PictureView(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~PictureView() { release(); }
  PictureView(const PictureView&) = delete;
  PictureView& operator=(const PictureView&) = delete;

  // True when the screen's pixels differ from those last drawn. Looks at the pixels
  // only when the screen has changed since it last looked.
  bool behind(const Screen& screen);
  // Draws the screen's frame into `area` of the window.
  void draw(const Screen& screen, const SDL_Rect& area);
  // Lets go of the textures, before their renderer goes.
  void release();
  // Pictures uploaded so far (a new frame, or the same at a new size), for the probe.
  std::uint64_t uploads() const { return uploads_; }

 private:
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;  // the picture, at the size it is shown or the frame's
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  // Which of the frames shown the texture holds: it is filled only when drawn.
  std::uint64_t shownCount_ = 0;
  std::uint64_t textureHolds_ = 0;

  std::vector<std::uint32_t> picture_;  // what the texture was last given
  std::vector<Rgb> shown_;              // the frame last drawn
  std::vector<Rgb> waiting_;            // the screen's frame when it differs from that
  int shownWidth_ = 0;
  bool pending_ = false;
  std::uint64_t lookedAt_ = ~std::uint64_t{0};  // the screen's count when last compared
  std::uint64_t uploads_ = 0;
};

}  // namespace homeport
