#include "live_libraries.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

namespace homeport {

namespace {

// The libraries' folder beside the programs': build/lib/homeport beside build/bin,
// /usr/lib/homeport beside /usr/bin.
std::string libraryDir() {
  if (const char* dir = std::getenv("HOMEPORT_LIBRARY_DIR"); dir != nullptr && *dir != '\0') return dir;
  std::array<char, 4096> path{};
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return "/usr/lib/homeport";
  std::string exe(path.data(), static_cast<std::size_t>(n));
  return exe.substr(0, exe.rfind('/')) + "/../lib/homeport";
}

// The system's libraries ours are built on, and the Debian packages that bring them.
struct Package {
  std::string_view library;
  std::string_view package;
};
constexpr std::array kPackages{
    Package{"libSDL2-2.0.so.0", "libsdl2-2.0-0"},
    Package{"libmosquitto.so.1", "libmosquitto1"},
    Package{"libstb.so.0", "libstb0"},
    Package{"libssl.so.3", "libssl3"},
    Package{"libcairo.so.2", "libcairo2"},
    Package{"libfontconfig.so.1", "libfontconfig1"},
    Package{"libcups.so.2", "libcups2"},
    Package{"libcrypto.so.3", "libssl3"},
};

// A library opened once: its table, or what dlopen said of it.
template <typename Table>
struct Opened {
  const Table* table = nullptr;
  std::string library;
  std::string error;  // dlopen's own words; empty: a library of another build

  // The table, or nullptr with the sentence of why not for `need`.
  const Table* get(std::string_view need, std::string& why) const {
    if (table != nullptr) return table;
    why = error.empty()
              ? std::string(need) + " needs " + library + " of this build of homeport, and that one is of another"
              : missingLibraryText(need, library, error);
    return nullptr;
  }
};

template <typename Table>
Opened<Table> open(std::string_view file, const char* entry) {
  Opened<Table> opened;
  opened.library = libraryDir() + "/" + std::string(file);
  void* handle = dlopen(opened.library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    opened.error = error != nullptr ? error : "dlopen failed";
    return opened;
  }
  using Entry = const Table* (*)();
  auto* find = reinterpret_cast<Entry>(dlsym(handle, entry));
  const Table* table = find != nullptr ? find() : nullptr;
  if (table != nullptr && table->interface == kLiveInterface) opened.table = table;
  return opened;
}

}  // namespace

std::string missingLibraryText(std::string_view need, std::string_view library, std::string_view error) {
  // dlopen says "NAME: cannot open shared object file: ...": NAME is our library
  // itself when it is not there, else the first of its own that is missing.
  const std::string_view missing = error.substr(0, error.find(':'));
  if (error.find("cannot open shared object file") == std::string_view::npos) {
    return std::string(need) + " cannot be had: " + std::string(error);
  }
  if (missing == library) {
    return std::string(need) + " needs homeport's " + std::string(library) +
           ", which is missing: install homeport whole";
  }
  for (const Package& p : kPackages) {
    if (missing == p.library) {
      return std::string(need) + " needs " + std::string(missing) + ": apt install " + std::string(p.package);
    }
  }
  return std::string(need) + " needs " + std::string(missing) + ", which this machine does not have";
}

const SdlLibrary* sdlLibrary(std::string_view need, std::string& why) {
  static const Opened<SdlLibrary> opened = open<SdlLibrary>("homeport-sdl.so", "homeport_sdl_library");
  return opened.get(need, why);
}

const MqttLibrary* mqttLibrary(std::string_view need, std::string& why) {
  static const Opened<MqttLibrary> opened = open<MqttLibrary>("homeport-mqtt.so", "homeport_mqtt_library");
  return opened.get(need, why);
}

const PaperLibrary* paperLibrary(std::string_view need, std::string& why) {
  static const Opened<PaperLibrary> opened = open<PaperLibrary>("homeport-paper.so", "homeport_paper_library");
  return opened.get(need, why);
}

}  // namespace homeport
