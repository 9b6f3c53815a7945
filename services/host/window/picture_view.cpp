#include "picture_view.h"

#include <vector>

namespace homeport {

static_assert(sizeof(Rgb) == 3, "the frame is uploaded as packed RGB");

void PictureView::release() {
  for (SDL_Texture** t : {&frame_, &sharp_}) {
    if (*t != nullptr) SDL_DestroyTexture(*t);
    *t = nullptr;
  }
}

void PictureView::draw(const Screen& screen, const SDL_Rect& area) {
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
  const int fx = (area.w + width - 1) / width;
  const int fy = (area.h + height - 1) / height;
  const bool exact = area.w == width * fx && area.h == height * fy;
  if (exact || SDL_RenderTargetSupported(renderer_) != SDL_TRUE) {
    SDL_RenderCopy(renderer_, frame_, nullptr, &area);
    return;
  }
  if (sharp_ == nullptr || sharpWidth_ != width * fx || sharpHeight_ != height * fy) {
    if (sharp_ != nullptr) SDL_DestroyTexture(sharp_);
    sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width * fx, height * fy);
    if (sharp_ == nullptr) {
      SDL_RenderCopy(renderer_, frame_, nullptr, &area);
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
  SDL_RenderCopy(renderer_, sharp_, nullptr, &area);
}

}  // namespace homeport
