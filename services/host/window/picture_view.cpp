#include "picture_view.h"

#include <algorithm>

namespace homeport {

namespace {

static_assert(sizeof(Rgb) == 3, "the frame is uploaded as packed RGB");

// Where one pixel of the shown picture takes its colour: from frame pixel `from`, or
// mixed with `to` by `weight` 256ths.
struct Tap {
  int from = 0;
  int to = 0;
  int weight = 0;
};

// The taps along one axis: `size` frame pixels made blocks of `block`, shown in
// `shown` pixels. A linear filter samples at each shown pixel's centre, between the
// centres of the two block pixels around it; the edge stays the edge.
std::vector<Tap> tapsFor(int size, int block, int shown) {
  const long long sharp = static_cast<long long>(size) * block;
  std::vector<Tap> taps(static_cast<std::size_t>(shown));
  for (int i = 0; i < shown; ++i) {
    // The sample in block pixels, less half a pixel, times 2 × shown: whole numbers.
    const long long at = (2LL * i + 1) * sharp - shown;
    const long long whole = at < 0 ? 0 : at / (2LL * shown);
    const long long rest = at < 0 ? 0 : at - whole * 2LL * shown;
    const long long next = std::min(whole + 1, sharp - 1);
    Tap& t = taps[static_cast<std::size_t>(i)];
    t.from = static_cast<int>(whole / block);
    t.to = static_cast<int>(next / block);
    t.weight = t.from == t.to ? 0 : static_cast<int>((rest * 256 + shown) / (2LL * shown));
    if (t.weight == 0) t.to = t.from;
  }
  return taps;
}

// Two packed pixels mixed, red and blue together and green apart, each channel
// (a × (256 − weight) + b × weight + 128) / 256: no channel reaches the next one's bits.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, int weight) {
  const auto wb = static_cast<std::uint32_t>(weight);
  const std::uint32_t wa = 256 - wb;
  const std::uint32_t redBlue = (((a & 0xFF00FFU) * wa + (b & 0xFF00FFU) * wb + 0x800080U) >> 8) & 0xFF00FFU;
  const std::uint32_t green = (((a & 0x00FF00U) * wa + (b & 0x00FF00U) * wb + 0x008000U) >> 8) & 0x00FF00U;
  return 0xFF000000U | redBlue | green;
}

std::uint32_t packed(const Rgb& c) {
  return 0xFF000000U | static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}

}  // namespace

void smoothPicture(const std::vector<Rgb>& frame, int width, int height, int w, int h,
                   std::vector<std::uint32_t>& picture) {
  const std::vector<Tap> across = tapsFor(width, (w + width - 1) / width, w);
  const std::vector<Tap> down = tapsFor(height, (h + height - 1) / height, h);
  const auto uw = static_cast<std::size_t>(w);
  picture.resize(uw * static_cast<std::size_t>(h));
  // Down first: each row of the picture is a frame row, or two mixed where blocks meet;
  // then across, where most pixels are a frame pixel's copy.
  std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
  const auto frameRow = [&](int y) { return &frame[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)]; };
  for (int y = 0; y < h; ++y) {
    const Tap& t = down[static_cast<std::size_t>(y)];
    std::uint32_t* out = &picture[static_cast<std::size_t>(y) * uw];
    if (y > 0 && t.from == down[static_cast<std::size_t>(y - 1)].from &&
        t.to == down[static_cast<std::size_t>(y - 1)].to && t.weight == down[static_cast<std::size_t>(y - 1)].weight) {
      std::copy_n(out - uw, uw, out);  // the row above again
      continue;
    }
    const Rgb* a = frameRow(t.from);
    const Rgb* b = frameRow(t.to);
    for (int x = 0; x < width; ++x) {
      row[static_cast<std::size_t>(x)] = t.weight == 0 ? packed(a[x]) : mix(packed(a[x]), packed(b[x]), t.weight);
    }
    for (int x = 0; x < w; ++x) {
      const Tap& c = across[static_cast<std::size_t>(x)];
      const std::uint32_t left = row[static_cast<std::size_t>(c.from)];
      out[x] = c.weight == 0 ? left : mix(left, row[static_cast<std::size_t>(c.to)], c.weight);
    }
  }
}

void PictureView::release() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
  textureWidth_ = textureHeight_ = 0;
}

bool PictureView::behind(const Screen& screen) {
  if (screen.generation() == lookedAt_) return pending_;
  lookedAt_ = screen.generation();
  waiting_ = screen.rgbFrame();
  pending_ = screen.width() != shownWidth_ || waiting_ != shown_;
  return pending_;
}

void PictureView::draw(const Screen& screen, const SDL_Rect& area) {
  const int width = screen.width();
  const int height = screen.height();
  if (behind(screen)) {
    shown_.swap(waiting_);
    shownWidth_ = width;
    pending_ = false;
    ++shownCount_;
  }
  if (area.w <= 0 || area.h <= 0) return;
  // Along an axis the blocks fill exactly, the renderer repeats each pixel itself: the
  // texture keeps the frame's size there, and a software renderer reads the fewest
  // pixels for each it draws.
  const int w = area.w % width == 0 ? width : area.w;
  const int h = area.h % height == 0 ? height : area.h;
  if (texture_ == nullptr || textureWidth_ != w || textureHeight_ != h) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    textureWidth_ = texture_ != nullptr ? w : 0;
    textureHeight_ = texture_ != nullptr ? h : 0;
    if (texture_ == nullptr) return;
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    // Opaque: a texture with an alpha channel would be blended by default, which a
    // software renderer pays for at every pixel.
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    textureHolds_ = 0;
  }
  if (textureHolds_ != shownCount_) {
    smoothPicture(shown_, width, height, w, h, picture_);
    SDL_UpdateTexture(texture_, nullptr, picture_.data(), w * 4);
    textureHolds_ = shownCount_;
    ++uploads_;
  }
  SDL_RenderCopy(renderer_, texture_, nullptr, &area);
}

}  // namespace homeport
