/*
 * Saves one shot as two PNGs under a shared base name, the machine's frame first and then the
 * pixels read back from the renderer. Failures to find or make the folder, to read back or to
 * write come back as the notice's text.
 */
#include "screenshot.h"

#include <filesystem>
#include <vector>

#include "files/screen_dumps.h"
#include "pictures.h"

namespace homeport {

std::string saveScreenshot(SDL_Renderer* renderer, const SDL_Rect& picture, const Screen& screen,
                           const std::string& program, const Clock& clock) {
  const std::string folder = screenshotFolder();
  if (folder.empty()) return "no screenshot: no home folder is known";
  if (const auto error = makeFolder(folder)) return "no screenshot: " + *error;
  const std::string base = freeShotName(folder, program, clock.wallTime(), "-window");
  // Three bytes a pixel with no padding between rows, to match the pitch given below: a picture
  // 960 wide has rows of 2880 bytes.
  Picture shown{picture.w, picture.h, std::vector<Rgb>(static_cast<std::size_t>(picture.w * picture.h))};
  try {
    writeSnapshot(screen, base + ".png");
    // The frame's file is already written here, so a failed read still reports it as saved.
    if (SDL_RenderReadPixels(renderer, &picture, SDL_PIXELFORMAT_RGB24, shown.pixels.data(), picture.w * 3) != 0) {
      return "saved " + base + ".png; the picture as shown could not be read (" + SDL_GetError() + ")";
    }
    writePicture(shown, base + "-window.png");
  } catch (const DumpError& e) {
    return std::string("no screenshot: ") + e.what();
  }
  const std::string name = std::filesystem::path(base).filename().string();
  return "saved " + name + ".png (" + std::to_string(screen.width()) + " x " + std::to_string(screen.height()) +
         ") and " + name + "-window.png in " + folder;
}

}  // namespace homeport
