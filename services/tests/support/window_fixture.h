// The window tests' fixture: an X server of the test's own, and the frames a program
// in it saved with Print Screen, read back and compared with the screen as captured.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "files/screen_dumps.h"
#include "live_window.h"

namespace homeport::testing {

// On a screen of `Width` × `Height`.
template <int Width, int Height>
class WindowOn : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.ready()) << x.missing() << " (Xvfb and openbox: scripts/install-deps --with-checks)";
  }

  // The pictures the screenshot key saved, by name.
  static std::vector<std::filesystem::path> shots(const LiveProgram& p) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(p.dir / "pictures" / "homeport", ec)) {
      const std::string name = e.path().filename().string();
      if (!name.starts_with(".") && name.ends_with(".png")) found.push_back(e.path());  // not one being written
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  // A picture read once it is whole (the window may still be writing it).
  static std::optional<Picture> readWhole(const std::filesystem::path& file) {
    std::optional<Picture> picture;
    eventually([&] {
      try {
        picture = readSnapshot(file.string());
      } catch (const DumpError&) {
        return false;
      }
      return true;
    });
    return picture;
  }
  // Print Screen (or what `take` does), and the frame it saved.
  static std::optional<Picture> printScreen(LiveProgram& p, const std::function<void()>& take = {}) {
    const auto before = shots(p);
    if (take) {
      take();
    } else {
      p.keys("Print");
    }
    std::vector<std::filesystem::path> added;
    const bool saved = eventually([&] {
      added.clear();
      for (const auto& file : shots(p)) {
        if (std::find(before.begin(), before.end(), file) == before.end()) added.push_back(file);
      }
      return added.size() >= 2;
    });
    if (!saved) return std::nullopt;
    for (const auto& file : added) {
      if (!file.filename().string().ends_with("-window.png")) return readWhole(file);
    }
    return std::nullopt;
  }
  // The screen captured between two screenshots, and the count of pixels of the
  // frame it shows that the window's picture does not: the screen shows the frame of
  // one of them, the second's when the picture changed in between (clockview's clock
  // ticks each second, and on a loaded machine the three steps may take longer). A
  // window just opened may still be showing an older frame, so a mismatch is looked at
  // again for a while; one that stays is the answer.
  struct Capture {
    Picture screen;
    Picture frame;
    int differing = -1;
  };
  std::optional<Capture> capturePicture(LiveProgram& p, const std::string& name) {
    std::optional<Capture> last;
    eventually([&] {
      const auto first = printScreen(p);
      Picture screen = x.capture(p.dir / (name + ".png"));
      const auto second = printScreen(p);
      if (!first || !second) return false;
      const Probe probe = p.probe();
      int differing = testing::differingPixels(screen, probe.at("window"), probe.at("picture"), *first);
      const Picture* frame = &*first;
      if (differing != 0 && first->pixels != second->pixels) {
        const int againstSecond = testing::differingPixels(screen, probe.at("window"), probe.at("picture"), *second);
        if (againstSecond < differing) {
          differing = againstSecond;
          frame = &*second;
        }
      }
      last = Capture{std::move(screen), *frame, differing};
      return differing == 0;
    });
    return last;
  }

  XServer x{Width, Height};
};

using Window = WindowOn<XServer::kWidth, XServer::kHeight>;
// A laptop's screen, the smallest a window must fit whole.
using LaptopWindow = WindowOn<1366, 768>;

}  // namespace homeport::testing
