/*
 * Settles where a screenshot goes and under which free name, from the environment, the password
 * database and the file system. A setting that is unset or unusable falls through to the next
 * source, and an empty string means none was found. saveScreenshot chooses the folder, makes it,
 * then looks in it for a name.
 */
#include "pictures.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace homeport {

namespace {

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return {};
}

// XDG_PICTURES_DIR="$HOME/Pictures" as user-dirs.dirs writes it: a path, absolute
// or from $HOME.
std::string picturesFromUserDirs(const std::string& home) {
  std::filesystem::path config;
  // A relative path here is passed over as if unset.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    config = xdg;
  } else {
    config = std::filesystem::path(home) / ".config";
  }
  std::ifstream dirs(config / "user-dirs.dirs");
  std::string line;
  constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
  while (std::getline(dirs, line)) {
    if (!line.starts_with(kKey) || !line.ends_with('"')) continue;
    std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    // Cutting 5 characters drops $HOME but keeps the slash: with home /home/u, "$HOME/Bilder"
    // gives /home/u/Bilder. Any other form, such as a relative path, is skipped and the reading
    // goes on.
    if (value.starts_with("$HOME/")) return home + value.substr(5);
    if (value.starts_with('/')) return value;
  }
  return {};
}

}  // namespace

std::string screenshotFolder() {
  if (const char* xdg = std::getenv("XDG_PICTURES_DIR"); xdg && *xdg == '/') {
    return (std::filesystem::path(xdg) / "homeport").string();
  }
  const std::string home = homeFolder();
  if (home.empty()) return {};
  std::string pictures = picturesFromUserDirs(home);
  if (pictures.empty()) pictures = (std::filesystem::path(home) / "Pictures").string();
  return (std::filesystem::path(pictures) / "homeport").string();
}

std::string freeShotName(const std::string& folder, const std::string& program, const WallTime& at,
                         const std::string& suffix) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", at.year, at.month, at.day, at.hour, at.minute,
                at.second);
  const std::string base = program + "-" + stamp;
  // Both files of a shot share one number: if only the suffixed file of the plain name exists, the
  // pair still moves on to "-2".
  for (int n = 1;; ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    const std::filesystem::path p = std::filesystem::path(folder) / name;
    std::error_code ec;
    if (!std::filesystem::exists(p.string() + ".png", ec) &&
        !std::filesystem::exists(p.string() + suffix + ".png", ec)) {
      return p.string();
    }
  }
}

std::optional<std::string> makeFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The error code decides, not the return value, which is also false when the folder already
  // exists.
  if (ec) return "cannot make the folder " + folder + ": " + ec.message();
  return std::nullopt;
}

}  // namespace homeport
