#include "printer_destination.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "device_printer_port.h"
#include "file_printer_port.h"

namespace homeport {

namespace {

constexpr std::string_view kNone = "none";
constexpr std::string_view kDevicePrefix = "device:";

std::string homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return {};
}

// Makes every missing folder of `dir`; the XDG conventions ask for mode 0700.
bool makeFolders(const std::filesystem::path& dir, std::string& error) {
  std::filesystem::path prefix;
  for (const auto& part : dir) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot make the folder " + prefix.string() + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace

std::string defaultPrinterFile() {
  std::filesystem::path state;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') {
    state = xdg;
  } else {
    const std::string home = homeDirectory();
    if (home.empty()) return {};
    state = std::filesystem::path(home) / ".local" / "state";
  }
  return (state / "homeport" / "printer.txt").string();
}

std::unique_ptr<PrinterPort> openPrinterPort(std::optional<std::string> option, std::string& error,
                                             std::string& noticeForStderr) {
  error.clear();
  noticeForStderr.clear();
  if (!option) {
    const std::string path = defaultPrinterFile();
    if (path.empty()) {
      error = "no state directory for the printer file: set XDG_STATE_HOME or HOME, or use --printer";
      return nullptr;
    }
    if (!makeFolders(std::filesystem::path(path).parent_path(), error)) return nullptr;
    auto port = FilePrinterPort::open(path, error);
    if (port) noticeForStderr = "printer output is appended to " + path + " (--printer chooses another place)";
    return port;
  }
  const std::string_view dest = *option;
  if (dest == kNone) return nullptr;
  if (dest.starts_with(kDevicePrefix)) {
    const std::string path(dest.substr(kDevicePrefix.size()));
    if (path.empty()) {
      error = "--printer device: needs the path of a printer device, such as device:/dev/usb/lp0";
      return nullptr;
    }
    return DevicePrinterPort::open(path, error);
  }
  if (dest.empty()) {
    error = "--printer needs a file, 'none' or 'device:PATH'";
    return nullptr;
  }
  return FilePrinterPort::open(*option, error);
}

}  // namespace homeport
