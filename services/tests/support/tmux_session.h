// A real terminal for tests: a tmux server of the test's own, one pane of a given size
// running a command, keys sent as a person types them and the pane read back with its
// colours (capture-pane -e). Everything waits by polling with a time-out, so that a
// loaded machine is slower but not wrong.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "patience.h"
#include "scratch_folder.h"

namespace homeport::testing {

// One cell of the pane: its character and its colours as tmux gives them back
// ("2;170;0;0" for 24-bit, "5;19" for 256 colours, "31" for the sixteen, "" for the
// terminal's own).
struct PaneCell {
  std::string text;
  std::string fg;
  std::string bg;
};
using PaneGrid = std::vector<std::vector<PaneCell>>;

// The SGR codes of capture-pane -e applied cell by cell.
inline PaneGrid parsePane(const std::string& captured) {
  PaneGrid grid;
  std::string fg, bg;
  grid.emplace_back();
  for (std::size_t i = 0; i < captured.size();) {
    const char c = captured[i];
    if (c == '\n') {
      grid.emplace_back();
      ++i;
      continue;
    }
    if (c == '\x1b' && i + 1 < captured.size() && captured[i + 1] == '[') {
      const std::size_t end = captured.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
      if (end == std::string::npos) break;
      if (captured[end] == 'm') {
        std::vector<std::string> params;
        std::string p;
        for (std::size_t k = i + 2; k < end; ++k) {
          if (captured[k] == ';') {
            params.push_back(p);
            p.clear();
          } else {
            p += captured[k];
          }
        }
        params.push_back(p);
        for (std::size_t k = 0; k < params.size(); ++k) {
          const int n = params[k].empty() ? 0 : std::stoi(params[k]);
          if (n == 0) {
            fg.clear();
            bg.clear();
          } else if (n == 38 || n == 48) {
            std::string& into = n == 38 ? fg : bg;
            const std::size_t count = k + 1 < params.size() && params[k + 1] == "2" ? 4 : 2;
            into.clear();
            for (std::size_t j = 1; j <= count && k + j < params.size(); ++j) {
              into += (j > 1 ? ";" : "") + params[k + j];
            }
            k += count;
          } else if (n == 39) {
            fg.clear();
          } else if (n == 49) {
            bg.clear();
          } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
            fg = params[k];
          } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
            bg = params[k];
          }
        }
      }
      i = end + 1;
      continue;
    }
    const auto b = static_cast<unsigned char>(c);
    const std::size_t length = b < 0x80 ? 1 : (b & 0xE0U) == 0xC0U ? 2 : (b & 0xF0U) == 0xE0U ? 3 : 4;
    grid.back().push_back({captured.substr(i, length), fg, bg});
    i += length;
  }
  return grid;
}

// The text of a row of the pane, one character a cell.
inline std::string rowText(const PaneGrid& grid, std::size_t row) {
  std::string out;
  if (row < grid.size()) {
    for (const PaneCell& cell : grid[row]) out += cell.text;
  }
  return out;
}

inline bool haveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

class TmuxSession {
 public:
  // Starts `command` (run by sh) in a pane of `columns` × `rows`. The pane stays alive
  // after the command ends (tmux hides the cursor of a dead pane), so that what it
  // left can be read; the terminal's settings
  // before and after it (stty -g) and its exit status are kept in `dir`.
  TmuxSession(const std::string& name, int columns, int rows, const std::string& command)
      : dir(std::filesystem::temp_directory_path() / ("homeport-tmux-" + name + "-" + std::to_string(::getpid()))) {
    socket_ = (dir / "socket").string();
    // The server's own defaults, whatever the user's ~/.tmux.conf says; a pane that
    // outlives its command.
    tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " 'sleep 600'");
    tmux("set-option -g status off");
    tmux("resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    const std::string d = dir.string();
    tmux("respawn-pane -k -t 0 " +
         quoted("stty -g >" + d + "/stty-before; " + command + "; echo $? >" + d + "/status.part; stty -g >" + d +
                "/stty-after; mv " + d + "/status.part " + d + "/status; exec sleep 600"));
  }
  ~TmuxSession() { tmux("kill-server"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Keys by tmux's names ("C-]", "Enter", "Escape"), or text typed as it stands.
  void keys(const std::string& names) { tmux("send-keys -t 0 " + names); }
  void type(const std::string& text) { tmux("send-keys -t 0 -l " + quoted(text)); }

  std::string capture() { return output("capture-pane -p -e -N -t 0"); }
  PaneGrid grid() { return parsePane(capture()); }
  // A format of the pane, such as #{alternate_on} or #{cursor_flag}.
  std::string paneFormat(const std::string& format) {
    std::string out = output("display-message -p -t 0 " + quoted(format));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  bool commandEnded() const { return std::filesystem::exists(dir / "status"); }
  std::optional<int> exitStatus() const {
    if (!commandEnded()) return std::nullopt;
    return std::stoi(read("status"));
  }
  // Whether the command left the terminal's settings as it found them.
  bool terminalSettingsRestored() const { return commandEnded() && read("stty-before") == read("stty-after"); }
  std::string read(const std::string& file) const {
    std::string out;
    if (FILE* f = std::fopen((dir / file).c_str(), "rb")) {
      char buffer[4096];
      std::size_t n = 0;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
      std::fclose(f);
    }
    return out;
  }

  // Polls `done` until it holds or `timeout`, stretched by the machine's load, has
  // passed; whether it held.
  static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    return pollUntil(done, timeout);
  }

  // The pane (and its window) made `columns` × `rows`, as a person resizes a terminal.
  void resize(int columns, int rows) {
    tmux("resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }

  static std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }

  std::filesystem::path dir;

 private:
  ScratchFolder folder_{dir};

  int tmux(const std::string& args) {
    return std::system(("tmux -S " + socket_ + " " + args + " >/dev/null 2>&1").c_str());
  }
  std::string output(const std::string& args) {
    std::string out;
    if (FILE* p = ::popen(("tmux -S " + socket_ + " " + args + " 2>/dev/null").c_str(), "r")) {
      char buffer[4096];
      std::size_t n = 0;
      while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      ::pclose(p);
    }
    return out;
  }

  std::string socket_;
};

}  // namespace homeport::testing
