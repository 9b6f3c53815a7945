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

#include "console/key_router.h"
#include "console/machine_console.h"
#include "events/carry_out.h"
#include "machine.h"

namespace homeport {

namespace {

using namespace std::chrono_literals;

constexpr auto kNoticeFor = 2s;
// Long enough for the bytes of one escape sequence to arrive, short enough that a
// person does not notice the Esc key waiting.
constexpr auto kEscPause = 25ms;

// The alternate screen without the cursor and without autowrap, so that writing the
// last cell of the last row does not scroll.
constexpr std::string_view kEnterSequence = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
constexpr std::string_view kLeaveSequence = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// What must be put back however the process ends. Signal handlers read it, so it is
// plain data and every step on it is async-signal-safe.
struct Takeover {
  int input = STDIN_FILENO;  // the terminal the keys come from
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
    ::tcsetattr(takeover.input, TCSANOW, &raw);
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
  if (takeover.haveSaved) ::tcsetattr(takeover.input, TCSANOW, &takeover.saved);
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
// A broken pipe ends the process like a fatal signal, unless the process ignores it.
constexpr std::array<Hook, 12> kHooks{{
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
    {SIGPIPE, onFatal},
}};
std::array<struct sigaction, kHooks.size()> previousActions{};

void installHooks() {
  for (std::size_t i = 0; i < kHooks.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = kHooks[i].handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(kHooks[i].signal, &action, &previousActions[i]);
    // A signal the process has chosen to ignore stays ignored.
    if (previousActions[i].sa_handler == SIG_IGN) ::sigaction(kHooks[i].signal, &previousActions[i], nullptr);
  }
}

void removeHooks() {
  for (std::size_t i = 0; i < kHooks.size(); ++i) ::sigaction(kHooks[i].signal, &previousActions[i], nullptr);
}

void appendMove(std::string& out, int row, int column) {
  char text[24];
  const int n = std::snprintf(text, sizeof text, "\x1b[%d;%dH", row, column);
  out.append(text, static_cast<std::size_t>(n));
}

}  // namespace

TerminalHost::TerminalHost(TerminalSettings settings) : settings_(std::move(settings)), console_(settings_.wiring) {
  static const bool registered = std::atexit(leaveTerminal) == 0;
  (void)registered;

  input_ = STDIN_FILENO;
  if (settings_.keysFromTerminal) {
    // Standard input brings console commands: the keys come from the terminal itself.
    input_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (input_ < 0) inputOpen_ = false;
  }
  takeover.input = input_;
  takeover.haveSaved = input_ >= 0 && ::isatty(input_) == 1 && ::tcgetattr(input_, &takeover.saved) == 0;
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
  if (input_ > STDERR_FILENO) ::close(input_);
  input_ = -1;
  takeover.input = STDIN_FILENO;
  takeover.haveSaved = false;
}

std::optional<Time> TerminalHost::nextEventTime(Time now) { return liveEventTime(settings_.player, now); }

void TerminalHost::deliverDue(Machine& machine) {
  if (settings_.player) settings_.player->deliverDue(machine);
  handleSignals(machine);
  const auto now = Clock::now();
  if (now - lastInput_ >= kLiveInputEvery) {
    lastInput_ = now;
    readKeys(machine, now);
  }
  if (now - lastDraw_ >= liveDrawEvery(machine.clock())) {
    lastDraw_ = now;
    draw(machine);
  }
}

void TerminalHost::handleSignals(Machine& machine) {
  while (interrupts > 0) {
    interrupts = interrupts - 1;
    carryOut(event::CtrlBreak{}, machine.clock().now(), machine);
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
    pollfd in{input_, POLLIN, 0};
    if (::poll(&in, 1, 0) > 0) {
      char buffer[512];
      const ssize_t n = ::read(input_, buffer, sizeof buffer);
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
    const std::size_t pageBefore = console_.page().size();
    RoutedKey routed = routeKey(std::move(key), console_, volume_, machine);
    switch (routed.went) {
      case KeyWent::console:
      case KeyWent::consoleClosed:
        // When the prompt closes, or a page over the picture shrinks, the picture
        // comes back under it.
        bottomDirty_ = true;
        if (routed.went == KeyWent::consoleClosed || console_.page().size() < pageBefore) fullRedraw_ = true;
        break;
      case KeyWent::consoleOpened: bottomDirty_ = true; break;
      case KeyWent::volume:
        notice_ = std::move(routed.notice);
        noticeUntil_ = now + kNoticeFor;
        break;
      case KeyWent::machine: break;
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

std::vector<TerminalCell> TerminalHost::pictureRow(const Screen& screen, int row) const {
  return pixelScale_ > 0 ? pixelRow(screen, row, pixelScale_) : terminalRow(screen, row, columnsPerCell_);
}

void TerminalHost::draw(Machine& machine) {
  const Screen& screen = machine.screen();
  const bool pictureChanged = screen.generation() != drawnGeneration_ || fullRedraw_;
  std::string status;
  if (settings_.status && terminalRows_ > pictureRows_) {
    status = settings_.status->text(machine, static_cast<std::size_t>(terminalColumns_));
  }
  // A host key's notice (the volume) stands on the status line for a moment.
  if (!notice_.empty() && terminalRows_ > pictureRows_) {
    if (Clock::now() < noticeUntil_) {
      status = notice_.substr(0, static_cast<std::size_t>(terminalColumns_));
    } else {
      notice_.clear();
    }
  }
  if (!pictureChanged && !bottomDirty_ && status == statusShown_) return;

  std::string out;
  if (pictureChanged) drawPicture(screen, out);
  if (pictureChanged || bottomDirty_ || status != statusShown_) {
    statusShown_ = std::move(status);
    drawBottom(machine, out);
  }
  writeAll(STDOUT_FILENO, out);
}

void TerminalHost::drawPicture(const Screen& screen, std::string& out) {
  const int columns = screen.columns();
  // Pixel by pixel when the terminal holds the frame at 2 × 2 pixels to a half block
  // or finer; else cell by cell, two columns to a cell where they fit.
  int scale = 0;
  for (const int s : {1, 2}) {
    if (terminalColumns_ >= screen.width() / s && terminalRows_ >= screen.height() / (2 * s)) {
      scale = s;
      break;
    }
  }
  const int perCell = terminalColumns_ >= 2 * columns ? 2 : 1;
  if (columns != gridColumns_ || perCell != columnsPerCell_ || scale != pixelScale_) fullRedraw_ = true;
  gridColumns_ = columns;
  columnsPerCell_ = perCell;
  pixelScale_ = scale;
  const int pictureColumns = scale > 0 ? screen.width() / scale : columns * perCell;
  pictureRows_ = std::min(scale > 0 ? screen.height() / (2 * scale) : Screen::kRows, terminalRows_);
  pictureLeft_ = std::max(0, (terminalColumns_ - pictureColumns) / 2);

  if (fullRedraw_) {
    out += "\x1b[0m\x1b[2J";
    shown_.assign(static_cast<std::size_t>(pictureRows_), {});
    statusShown_.clear();
  }
  const int visibleCells = std::min(pictureColumns, terminalColumns_ - pictureLeft_);
  std::optional<Rgb> fg;
  std::optional<Rgb> bg;
  int cursorRow = -1;
  int cursorColumn = -1;
  for (int row = 1; row <= pictureRows_; ++row) {
    std::vector<TerminalCell> cells = pictureRow(screen, row);
    const std::vector<TerminalCell>& before = shown_[static_cast<std::size_t>(row - 1)];
    for (int k = 0; k < visibleCells; ++k) {
      const TerminalCell& cell = cells[static_cast<std::size_t>(k)];
      if (before.size() == cells.size() && before[static_cast<std::size_t>(k)] == cell) continue;
      const int column = pictureLeft_ + k + 1;
      if (row != cursorRow || column != cursorColumn) appendMove(out, row, column);
      // A blank shows no foreground, so it keeps the one in force.
      if (cell.text != " " && fg != cell.fg) {
        appendColourCode(out, true, cell.fg, settings_.colours);
        fg = cell.fg;
      }
      if (bg != cell.bg) {
        appendColourCode(out, false, cell.bg, settings_.colours);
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
  bottomDirty_ = true;  // the console may lie over the picture
}

// What lies under or over the bottom of the picture: the status line on the row
// after it, when the terminal has one; while the console is open its prompt on the
// last row (under the status line, or over it, or over the picture's last row) and
// a page of help or show above the prompt. `holdText`, if given, stands in the place
// of the status line.
void TerminalHost::drawBottom(Machine& /*machine*/, std::string& out, const std::string* holdText) {
  bottomDirty_ = false;
  auto line = [this, &out](int row, std::string_view text, Rgb ink, Rgb paper, int width) {
    appendMove(out, row, 1 + (width < terminalColumns_ ? pictureLeft_ : 0));
    out += "\x1b[0m";
    appendColourCode(out, true, ink, settings_.colours);
    appendColourCode(out, false, paper, settings_.colours);
    std::string shown(text.substr(0, static_cast<std::size_t>(width)));
    shown.resize(static_cast<std::size_t>(width), ' ');
    out += shown;
  };
  const Rgb black = adapterColour(0);
  const int statusRow = pictureRows_ + 1;
  if (statusRow <= terminalRows_) {
    const std::string& text = holdText != nullptr ? *holdText : statusShown_;
    appendMove(out, statusRow, 1);
    out += "\x1b[0m\x1b[2K";
    appendColourCode(out, true, adapterColour(holdText != nullptr ? 15 : 7), settings_.colours);
    // The status line comes fitted to the width (it may hold "°", two bytes in one
    // column); the hold text is plain ASCII.
    out += holdText != nullptr ? text.substr(0, static_cast<std::size_t>(terminalColumns_)) : text;
    out += "\x1b[0m";
  }
  if (!console_.isOpen()) {
    out += "\x1b[?25l";
    return;
  }
  const ConsolePrompt& prompt = console_.prompt();
  const std::vector<std::string>& page = console_.page();
  const int promptRow = std::min(terminalRows_, statusRow + 1);
  const int width = terminalColumns_;
  std::size_t cursorColumn = 0;
  const std::string shown = prompt.shown(static_cast<std::size_t>(width), cursorColumn);
  const bool fault = !prompt.message().empty() && prompt.messageIsFault();
  line(promptRow, shown, adapterColour(fault ? 12 : 15), black, width);
  // The page over the picture, its last line right above the prompt.
  const int pageWidth = std::min(terminalColumns_, 42);
  const int pageRows = std::min(static_cast<int>(page.size()), promptRow - 1);
  for (int i = 0; i < pageRows; ++i) {
    const std::string& text = page[page.size() - static_cast<std::size_t>(pageRows - i)];
    line(promptRow - pageRows + i, " " + text, adapterColour(7), adapterColour(1), pageWidth);
  }
  out += "\x1b[0m";
  appendMove(out, promptRow, static_cast<int>(cursorColumn) + 1);
  out += "\x1b[?25h";
}

void TerminalHost::programEnded(Machine& machine, int status) {
  if (!active_) return;
  console_.close();
  fullRedraw_ = true;
  draw(machine);
  if (settings_.player) settings_.player->finish(machine);
  if (status == 1 && inputOpen_) {  // an error end: its report stays up
    const std::string hold =
        settings_.title + (settings_.title.empty() ? "" : " ") + "ended with an error: press a key to leave";
    std::string out;
    drawBottom(machine, out, &hold);
    writeAll(STDOUT_FILENO, out);
    // Keys typed before the end were meant for the program, not to close the report.
    if (takeover.haveSaved) ::tcflush(input_, TCIFLUSH);
    while (endSignal == 0) {
      if (resized != 0) {
        resized = 0;
        measure();
        draw(machine);
        out.clear();
        drawBottom(machine, out, &hold);
        writeAll(STDOUT_FILENO, out);
      }
      pollfd in{input_, POLLIN, 0};
      const int ready = ::poll(&in, 1, 200);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) continue;
      // A key, the end of input or a broken terminal: all of them end the wait. The key
      // is taken so that it does not reach the shell.
      char buffer[64];
      [[maybe_unused]] const ssize_t n = ::read(input_, buffer, sizeof buffer);
      break;
    }
  }
  giveBack();
}

}  // namespace homeport
