// pictures: where the window's screenshots go and what they are called.
//
// Implemented features:
//   [x] homeport/ in the user's pictures folder: $XDG_PICTURES_DIR, else the one
//       named in user-dirs.dirs ($XDG_CONFIG_HOME or ~/.config), else ~/Pictures;
//       its folders made as needed
//   [x] names by program and local time, "homepanel-20261222-101530.png", with
//       "-2", "-3" … when that name is taken, never writing over a picture
#pragma once

#include <optional>
#include <string>

#include "timing.h"

namespace homeport {

// The folder for screenshots; empty when no home folder is known.
std::string screenshotFolder();

// A free base name (without ".png") in `folder` for a screenshot of `program` at
// `at`: none of "<base>.png" and "<base>-<suffix>.png" exists yet.
std::string freeShotName(const std::string& folder, const std::string& program, const WallTime& at,
                         const std::string& suffix);

// Makes `folder` and its missing parents; the reason when it cannot.
std::optional<std::string> makeFolder(const std::string& folder);

}  // namespace homeport
