#include "terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "machine.h"
#include "pc_keys.h"

namespace homeport {

namespace {

using namespace std::chrono_literals;

constexpr auto kInputEvery = 2ms;
constexpr auto kDrawEvery = 33ms;
// Long enough for the bytes of one escape sequence to arrive, short enough that a
// person does not notice the Esc key waiting.
constexpr auto kEscPause = 25ms;
constexpr Time kSlice = 4 * kUnitsPerMilli;

// The alternate screen without the cursor and without autowrap, so that writing the
// last cell of the last row does not scroll.
constexpr std::string_view kEnterSequence = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
constexpr std::string_view kLeaveSequence = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// What must be put back however the process ends. Signal handlers read it, so it is
// plain data and every step on it is async-signal-safe.
struct Takeover {
  termios saved{};
  bool haveSaved = false;
  int realStderr = -1;
  int heldRead = -1;
  int heldWrite = -1;
  volatile std::sig_atomic_t active = 0;
};
Takeover takeover;

volatile std::sig_atomic_t interrupts = 0;
volatile std::sig_atomic_t endSignal = 0;
volatile std::sig_atomic_t resized = 0;

void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void writeAll(int fd, std::string_view text) { writeAll(fd, text.data(), text.size()); }

void enterTerminal() {
  if (takeover.haveSaved) {
    termios raw = takeover.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    // ISIG off: Ctrl-C, Ctrl-Z and Ctrl-\ arrive as keys.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  writeAll(STDOUT_FILENO, kEnterSequence);
  if (takeover.heldWrite >= 0) ::dup2(takeover.heldWrite, STDERR_FILENO);
  takeover.active = 1;
}

// Also called from signal handlers.
void leaveTerminal() {
  if (takeover.active == 0) return;
  takeover.active = 0;
  writeAll(STDOUT_FILENO, kLeaveSequence);
  if (takeover.haveSaved) ::tcsetattr(STDIN_FILENO, TCSANOW, &takeover.saved);
  if (takeover.realStderr >= 0) {
    ::dup2(takeover.realStderr, STDERR_FILENO);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(takeover.heldRead, buffer, sizeof buffer)) > 0) {
      writeAll(STDERR_FILENO, buffer, static_cast<std::size_t>(n));
    }
  }
}

void onInterrupt(int) { interrupts = interrupts + 1; }

void onEndSignal(int sig) {
  if (endSignal != 0) {
    // Asked twice: the program did not get to end by itself, so end it now.
    leaveTerminal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  endSignal = sig;
}

void onResize(int) { resized = 1; }

void onFatal(int sig) {
  leaveTerminal();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void onStop(int) {
  leaveTerminal();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &dfl, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stops here until continued
  ::sigaction(SIGTSTP, &ours, nullptr);
  enterTerminal();
  resized = 1;
}

struct Hook {
  int signal;
  void (*handler)(int);
};
constexpr std::array<Hook, 11> kHooks{{
    {SIGINT, onInterrupt},
    {SIGTERM, onEndSignal},
    {SIGHUP, onEndSignal},
    {SIGQUIT, onEndSignal},
    {SIGWINCH, onResize},
    {SIGTSTP, onStop},
    {SIGSEGV, onFatal},
    {SIGBUS, onFatal},
    {SIGFPE, onFatal},
    {SIGILL, onFatal},
    {SIGABRT, onFatal},
}};
std::array<struct sigaction, kHooks.size()> previousActions{};

void installHooks() {
  for (std::size_t i = 0; i < kHooks.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = kHooks[i].handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(kHooks[i].signal, &action, &previousActions[i]);
  }
}

void removeHooks() {
  for (std::size_t i = 0; i < kHooks.size(); ++i) ::sigaction(kHooks[i].signal, &previousActions[i], nullptr);
}

void appendColour(std::string& out, const char* kind, const Rgb& c) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "\x1b[%s;2;%d;%d;%dm", kind, c.r, c.g, c.b);
  out.append(text, static_cast<std::size_t>(n));
}

void appendMove(std::string& out, int row, int column) {
  char text[24];
  const int n = std::snprintf(text, sizeof text, "\x1b[%d;%dH", row, column);
  out.append(text, static_cast<std::size_t>(n));
}

}  // namespace

TerminalHost::TerminalHost(ScriptPlayer* player, std::string_view title) : player_(player), title_(title) {
  static const bool registered = std::atexit(leaveTerminal) == 0;
  (void)registered;

  takeover.haveSaved = ::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &takeover.saved) == 0;
  // Standard error on the terminal would scribble over the picture, and the alternate
  // screen would take it away at the end: it waits in a pipe until the terminal is
  // given back.
  int pipeEnds[2];
  if (::isatty(STDERR_FILENO) == 1 && ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) == 0) {
    takeover.heldRead = pipeEnds[0];
    takeover.heldWrite = pipeEnds[1];
    ::fcntl(pipeEnds[1], F_SETPIPE_SZ, 1 << 20);
    takeover.realStderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  }
  interrupts = 0;
  endSignal = 0;
  resized = 0;
  installHooks();
  enterTerminal();
  active_ = true;
  measure();
}

TerminalHost::~TerminalHost() { giveBack(); }

void TerminalHost::giveBack() {
  if (!active_) return;
  active_ = false;
  leaveTerminal();
  removeHooks();
  for (int* fd : {&takeover.heldRead, &takeover.heldWrite, &takeover.realStderr}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

std::optional<Time> TerminalHost::nextEventTime(Time now) {
  Time next = now + kSlice;
  if (player_) {
    if (const auto due = player_->nextEventTime()) next = std::min(next, *due);
  }
  return next;
}

void TerminalHost::deliverDue(Machine& machine) {
  if (player_) player_->deliverDue(machine);
  handleSignals(machine);
  const auto now = Clock::now();
  if (now - lastInput_ >= kInputEvery) {
    lastInput_ = now;
    readKeys(machine, now);
  }
  const Screen& screen = machine.screen();
  if ((screen.generation() != drawnGeneration_ || fullRedraw_) && now - lastDraw_ >= kDrawEvery) {
    lastDraw_ = now;
    draw(screen);
  }
}

void TerminalHost::handleSignals(Machine& machine) {
  while (interrupts > 0) {
    interrupts = interrupts - 1;
    machine.ctrlBreak();
  }
  if (resized != 0) {
    resized = 0;
    measure();
  }
  if (endSignal != 0) throw ProgramExit{128 + endSignal};
}

void TerminalHost::readKeys(Machine& machine, Clock::time_point now) {
  std::vector<std::string> keys;
  if (inputOpen_) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 0) > 0) {
      char buffer[512];
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0) {
        keys = decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        lastByte_ = now;
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        inputOpen_ = false;  // end of input: the keyboard is gone, the run goes on
      }
    }
  }
  if (decoder_.pending() && (now - lastByte_ >= kEscPause || !inputOpen_)) {
    for (std::string& key : decoder_.flush()) keys.push_back(std::move(key));
  }
  for (std::string& key : keys) {
    if (key == kBreakText) {
      machine.ctrlBreak();
    } else {
      machine.typeKey(std::move(key));
    }
  }
}

void TerminalHost::measure() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    terminalColumns_ = size.ws_col;
    terminalRows_ = size.ws_row;
  }
  fullRedraw_ = true;
}

void TerminalHost::draw(const Screen& screen) {
  const int columns = screen.columns();
  const int perCell = terminalColumns_ >= 2 * columns ? 2 : 1;
  if (columns != gridColumns_ || perCell != columnsPerCell_) fullRedraw_ = true;
  gridColumns_ = columns;
  columnsPerCell_ = perCell;

  std::string out;
  if (fullRedraw_) {
    out += "\x1b[0m\x1b[2J";
    shown_.assign(Screen::kRows, {});
    statusShown_.clear();
  }
  const int left = std::max(0, (terminalColumns_ - columns * perCell) / 2);
  const int visibleRows = std::min(Screen::kRows, terminalRows_);
  const int visibleCells = std::min(columns * perCell, terminalColumns_ - left);
  std::optional<Rgb> fg;
  std::optional<Rgb> bg;
  int cursorRow = -1;
  int cursorColumn = -1;
  for (int row = 1; row <= visibleRows; ++row) {
    std::vector<TerminalCell> cells = terminalRow(screen, row, perCell);
    const std::vector<TerminalCell>& before = shown_[static_cast<std::size_t>(row - 1)];
    for (int k = 0; k < visibleCells; ++k) {
      const TerminalCell& cell = cells[static_cast<std::size_t>(k)];
      if (before.size() == cells.size() && before[static_cast<std::size_t>(k)] == cell) continue;
      const int column = left + k + 1;
      if (row != cursorRow || column != cursorColumn) appendMove(out, row, column);
      // A blank shows no foreground, so it keeps the one in force.
      if (cell.text != " " && fg != cell.fg) {
        appendColour(out, "38", cell.fg);
        fg = cell.fg;
      }
      if (bg != cell.bg) {
        appendColour(out, "48", cell.bg);
        bg = cell.bg;
      }
      out += cell.text;
      cursorRow = row;
      cursorColumn = column + 1;
    }
    shown_[static_cast<std::size_t>(row - 1)] = std::move(cells);
  }
  drawnGeneration_ = screen.generation();
  fullRedraw_ = false;
  writeAll(STDOUT_FILENO, out);
  if (statusShown_.empty()) {
    drawStatus(title_ + (title_.empty() ? "" : " | ") + "Ctrl-C: Ctrl-Break | no sensor panel here: sensors come from --script");
  }
}

// The line under the picture, when the terminal has one to spare.
void TerminalHost::drawStatus(std::string_view text) {
  statusShown_ = text;
  if (terminalRows_ <= Screen::kRows) return;
  std::string out;
  appendMove(out, Screen::kRows + 1, 1);
  out += "\x1b[0m\x1b[2K\x1b[90m";
  out += text.substr(0, static_cast<std::size_t>(terminalColumns_));
  out += "\x1b[0m";
  writeAll(STDOUT_FILENO, out);
}

void TerminalHost::programEnded(Machine& machine, int status) {
  if (!active_) return;
  fullRedraw_ = true;
  draw(machine.screen());
  if (player_) player_->finish(machine);
  if (status == 1 && inputOpen_) {  // an error end: its report stays up
    const std::string hold = title_ + (title_.empty() ? "" : " ") + "ended with an error: press a key to leave";
    drawStatus(hold);
    // Keys typed before the end were meant for the program, not to close the report.
    if (takeover.haveSaved) ::tcflush(STDIN_FILENO, TCIFLUSH);
    while (endSignal == 0) {
      if (resized != 0) {
        resized = 0;
        measure();
        draw(machine.screen());
        drawStatus(hold);
      }
      pollfd in{STDIN_FILENO, POLLIN, 0};
      const int ready = ::poll(&in, 1, 200);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) continue;
      // A key, the end of input or a broken terminal: all of them end the wait. The key
      // is taken so that it does not reach the shell.
      char buffer[64];
      [[maybe_unused]] const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      break;
    }
  }
  giveBack();
}

}  // namespace homeport
