// A real window to look at: an X server of its own (Xvfb on a display it picks, with
// openbox to manage the windows), a program run in it as a person starts it, the
// window's probe read back, xdotool for the mouse and keys and the root window
// captured as a PNG. Everything waits by polling with a deadline, never by a fixed
// sleep, so that a loaded machine only makes the tests slower.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "files/screen_dumps.h"
#include "patience.h"
#include "scratch_folder.h"

namespace homeport::testing {

using namespace std::chrono_literals;

inline constexpr auto kPatience = 30s;

// Polls `done` until it holds or `patience`, stretched by the machine's load, runs out.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds patience = kPatience) {
  return pollUntil(done, patience);
}

// Starts `argv` with `env` added to this process's environment; its pid.
inline pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                   int keepFd = -1) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, 0);
  if (std::getenv("HOMEPORT_TEST_VERBOSE") == nullptr) {
    ::dup2(null, 1);
    ::dup2(null, 2);
  }
  for (int fd = 3; fd < 256; ++fd) {
    if (fd != keepFd) ::close(fd);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

inline void stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  if (!eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10s)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  pid = -1;
}

// Xvfb on a free display (it picks one and says which), and a window manager on it.
class XServer {
 public:
  static constexpr int kWidth = 1600;
  static constexpr int kHeight = 1000;

  explicit XServer(int width = kWidth, int height = kHeight) : width_(width), height_(height) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    server_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                     std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
                    {}, fds[1]);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(kPatience * loadFactor());
    while (::poll(&p, 1, static_cast<int>(patience.count())) > 0) {
      char c = 0;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    // Openbox's own settings bind keys (Print Screen starts a screenshot tool); the
    // tests' window manager binds none, so that every key reaches the window.
    config_ = std::filesystem::temp_directory_path() / ("homeport-openbox-" + number + ".xml");
    std::ofstream(config_) << "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                              "<keyboard/></openbox_config>\n";
    // On a loaded machine a window manager may give up on a display still busy
    // starting, or take its time: one that has ended, or not answered for a while, is
    // started again.
    for (int attempt = 0; attempt < 3 && !managed_; ++attempt) {
      stop(manager_);
      manager_ = spawn({"openbox", "--config-file", config_.string()}, {{"DISPLAY", display_}});
      managed_ = eventually(
          [&] {
            if (::waitpid(manager_, nullptr, WNOHANG) == manager_) {
              manager_ = -1;
              return true;  // ended: start another
            }
            return run("wmctrl -m >/dev/null 2>&1") == 0;
          },
          20s);
      managed_ = managed_ && manager_ > 0;
    }
  }
  ~XServer() {
    stop(manager_);
    stop(server_);
    if (!config_.empty()) {
      std::error_code ec;
      std::filesystem::remove(config_, ec);
    }
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool ready() const { return !display_.empty() && managed_; }
  // What is missing when the server is not ready.
  std::string missing() const {
    if (display_.empty()) return "Xvfb named no display";
    return managed_ ? "" : "openbox did not come up on " + display_;
  }
  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& display() const { return display_; }

  // A shell command on this display; its exit status.
  int run(const std::string& command) const {
    const std::string line = "DISPLAY=" + display_ + " " + command;
    const int raw = std::system(line.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  // The whole screen as it is now.
  Picture capture(const std::filesystem::path& file) const {
    run("import -window root png:" + file.string());
    return readSnapshot(file.string());
  }

 private:
  int width_;
  int height_;
  pid_t server_ = -1;
  pid_t manager_ = -1;
  std::filesystem::path config_;
  std::string display_;
  bool managed_ = false;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  int centreX() const { return x + w / 2; }
  int centreY() const { return y + h / 2; }
};

// What the window wrote of itself after its last changed frame.
struct Probe {
  std::map<std::string, Rect> places;
  std::string title;
  bool fullscreen = false;
  bool focused = false;
  std::vector<std::string> pads;
  std::vector<std::string> paper;
  // What the machine sees: the printer's state, each axis (nothing: not connected),
  // the buttons down; and whether a value is being typed into the panel.
  std::string printer;
  std::map<int, std::optional<int>> axes;
  std::vector<std::string> down;
  bool typing = false;
  std::string console;  // the console's line while it is open
  // How many pictures the window uploaded and panels it built.
  std::uint64_t uploads = 0;
  std::uint64_t builds = 0;

  bool has(const std::string& name) const { return places.contains(name); }
  std::optional<int> axis(int i) const { return axes.contains(i) ? axes.at(i) : std::nullopt; }
  Rect at(const std::string& name) const { return places.contains(name) ? places.at(name) : Rect{}; }

  static Probe read(const std::filesystem::path& file) {
    Probe p;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      const auto space = line.find(' ');
      const std::string key = line.substr(0, space);
      const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
      if (key == "title") {
        p.title = rest;
      } else if (key == "fullscreen") {
        p.fullscreen = rest == "1";
      } else if (key == "focused") {
        p.focused = rest == "1";
      } else if (key == "pad") {
        p.pads.push_back(rest);
      } else if (key == "paper") {
        p.paper.push_back(rest);
      } else if (key == "printer") {
        p.printer = rest;
      } else if (key == "axis") {
        std::istringstream words(rest);
        int axis = 0;
        std::string value;
        words >> axis >> value;
        p.axes[axis] = value == "none" ? std::nullopt : std::optional<int>(std::stoi(value));
      } else if (key == "down") {
        p.down.push_back(rest);
      } else if (key == "typing") {
        p.typing = rest == "1";
      } else if (key == "console") {
        p.console = rest;
      } else if (key == "drawn") {
        std::istringstream counts(rest);
        counts >> p.uploads >> p.builds;
      } else {
        std::istringstream numbers(rest);
        Rect r;
        numbers >> r.x >> r.y >> r.w >> r.h;
        p.places[key] = r;
      }
    }
    return p;
  }
};

// A program in a window on `x`, started as a person starts it (a home folder of its
// own, so that its printer file and pictures are the test's).
class LiveProgram {
 public:
  LiveProgram(const XServer& x, const std::string& binary, const std::string& name,
              const std::vector<std::string>& options = {})
      : dir(std::filesystem::temp_directory_path() /
            ("homeport-window-" + name + "-" + std::to_string(::getpid()))),  // runs side by side stay apart
        x_(x) {
    std::filesystem::create_directories(dir / "home");
    name_ = std::filesystem::path(binary).filename().string();
    std::vector<std::string> argv{binary, "--window"};
    argv.insert(argv.end(), options.begin(), options.end());
    pid_ = spawn(argv, {{"DISPLAY", x.display()},
                        {"HOME", (dir / "home").string()},
                        {"XDG_STATE_HOME", (dir / "state").string()},
                        {"XDG_PICTURES_DIR", (dir / "pictures").string()},
                        {"HOMEPORT_WINDOW_PROBE", (dir / "probe.txt").string()},
                        {"SDL_AUDIODRIVER", "dummy"},
                        // X11 and the sound libraries keep what they allocate until exit.
                        {"ASAN_OPTIONS", "detect_leaks=0"}});
  }
  // The program is stopped before its folder goes (or stays, for a failed test).
  ~LiveProgram() { stop(pid_); }
  LiveProgram(const LiveProgram&) = delete;
  LiveProgram& operator=(const LiveProgram&) = delete;

  Probe probe() const { return Probe::read(dir / "probe.txt"); }
  // Waits until the probe shows what `done` asks for; the last probe read.
  std::optional<Probe> waitFor(const std::function<bool(const Probe&)>& done,
                               std::chrono::milliseconds patience = kPatience) const {
    Probe last;
    if (eventually([&] { return done(last = probe()); }, patience)) return last;
    return std::nullopt;
  }
  // The window drawn, with the keyboard's focus (without it the panel takes no
  // clicks and the program no keys); a window manager slow to give it is asked.
  std::optional<Probe> shown() const {
    if (!waitFor([](const Probe& p) { return p.has("picture") && p.has("help"); })) return std::nullopt;
    int polls = 0;
    return waitFor([&](const Probe& p) {
      if (!p.focused && ++polls % 25 == 0)
        x_.run("xdotool search --name '^" + name_ + "' windowactivate >/dev/null 2>&1");
      return p.focused;
    });
  }

  // The probe's places are in the window; xdotool wants the screen.
  void click(const std::string& place, int button = 1) const {
    const Probe p = probe();
    const Rect w = p.at("window");
    const Rect r = p.at(place);
    x_.run("xdotool mousemove " + std::to_string(w.x + r.centreX()) + " " + std::to_string(w.y + r.centreY()) +
           " click " + std::to_string(button));
  }
  void keys(const std::string& keys) const { x_.run("xdotool key --delay 30 " + keys); }
  void type(const std::string& text) const { x_.run("xdotool type --delay 30 '" + text + "'"); }

  bool running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

  std::filesystem::path dir;

 private:
  ScratchFolder folder_{dir};
  const XServer& x_;
  std::string name_;
  pid_t pid_ = -1;
};

// The window's picture in `screen` at `picture` (in the window at `window`) shows
// `frame` exactly: the middle of every frame pixel's block has its colour. The count
// of frame pixels that differ.
inline int differingPixels(const Picture& screen, const Rect& window, const Rect& picture, const Picture& frame) {
  int wrong = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const int sx = window.x + picture.x + static_cast<int>((x + 0.5) * picture.w / frame.width);
      const int sy = window.y + picture.y + static_cast<int>((y + 0.5) * picture.h / frame.height);
      if (sx < 0 || sy < 0 || sx >= screen.width || sy >= screen.height) {
        ++wrong;
        continue;
      }
      const Rgb a = screen.at(sx, sy);
      const Rgb b = frame.at(x, y);
      if (a.r != b.r || a.g != b.g || a.b != b.b) ++wrong;
    }
  }
  return wrong;
}

}  // namespace homeport::testing
