// anchor_present [FPS] [WIDTH HEIGHT] — the least a window of ours can do while its
// picture changes: a 320 × 200 streaming texture, new pixels in it each frame, scaled
// into the 4:3 picture area of a window of the panel's size (1300 × 720) and presented
// FPS times a second (12), through the same SDL renderer the window asks for, until it
// is closed or killed. No panel, no text, no program. scripts/bench runs it beside
// the window under the same X server, so that the window's busy processor use reads
// as a ratio to what presenting a changing picture costs there.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 200;

struct Rgb {
  unsigned char r, g, b;
};

// The four colours of the screen's first palette, in bands that move one pixel a
// frame, so that every frame uploads a picture that differs from the last.
void paint(std::vector<Rgb>& pixels, int frame) {
  static constexpr Rgb kColours[] = {{0, 0, 0}, {85, 255, 255}, {255, 85, 255}, {255, 255, 255}};
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      pixels[static_cast<std::size_t>(y * kFrameWidth + x)] = kColours[((x + y + frame) / 16) % 4];
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const double fps = argc > 1 ? std::atof(argv[1]) : 12;
  const int width = argc > 3 ? std::atoi(argv[2]) : 1300;
  const int height = argc > 3 ? std::atoi(argv[3]) : 720;
  if (fps <= 0 || width < 320 || height < 200) {
    std::fprintf(stderr, "usage: anchor_present [FPS [WIDTH HEIGHT]]\n");
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "anchor_present: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("anchor_present", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer = window != nullptr
                               ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE)
                               : nullptr;
  SDL_Texture* texture = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24,
                                                                 SDL_TEXTUREACCESS_STREAMING, kFrameWidth, kFrameHeight)
                                             : nullptr;
  if (texture == nullptr) {
    std::fprintf(stderr, "anchor_present: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  // The picture at 4:3 on the left, the height of the window, as the window lays it out.
  const SDL_Rect area{0, 0, height * 4 / 3, height};

  std::vector<Rgb> pixels(kFrameWidth * kFrameHeight);
  const auto step =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1 / fps));
  auto next = std::chrono::steady_clock::now();
  for (int frame = 0;; ++frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) {
        SDL_Quit();
        return 0;
      }
    }
    paint(pixels, frame);
    SDL_UpdateTexture(texture, nullptr, pixels.data(), kFrameWidth * 3);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &area);
    SDL_RenderPresent(renderer);
    next += step;
    std::this_thread::sleep_until(next);
  }
}
