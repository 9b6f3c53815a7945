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
#include "pc_keys.h"

namespace homeport {

namespace {

using namespace std::chrono_literals;

constexpr auto kNoticeFor = 2s;
// The narrowest terminal the picture takes (and 25 rows).
constexpr int kLeastColumns = 40;
// "Q quits" over a picture without a status line, at the start of a run.
constexpr auto kStartNoticeFor = 1500ms;
constexpr std::string_view kQuitsText = "Q quits";
// Ctrl+C never ends a program here, which a person used to it is told.
constexpr std::string_view kBreakNotice = "Ctrl+C is Ctrl-Break; Q quits";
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

// Columns on the terminal: UTF-8 continuation bytes take none.
std::size_t columnsOf(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
  return n;
}

// `text` cut to `width` columns, between characters.
std::string fitted(std::string_view text, int width) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0U) != 0x80U && columns++ == static_cast<std::size_t>(width)) {
      return std::string(text.substr(0, i));
    }
  }
  return std::string(text);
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
  if (!watching_) {
    // A key wakes the clock's sleep, and is read at once.
    watching_ = true;
    machine.clock().wakeOnInput(inputOpen_ ? input_ : -1);
  }
  const auto now = Clock::now();
  const bool keyCame = machine.clock().inputCame();
  if (keyCame || now - lastInput_ >= kLiveInputEvery) {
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
    tellBreak(Clock::now());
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
        machine.clock().wakeOnInput(-1);
      }
    }
  }
  if (decoder_.pending() && (now - lastByte_ >= kEscPause || !inputOpen_)) {
    for (std::string& key : decoder_.flush()) keys.push_back(std::move(key));
  }
  for (std::string& key : keys) {
    const std::vector<std::string> pageBefore = console_.page();
    if (key == kBreakText && !console_.isOpen()) tellBreak(now);
    RoutedKey routed = routeKey(std::move(key), console_, volume_, machine);
    switch (routed.went) {
      case KeyWent::console:
      case KeyWent::consoleClosed:
        // When the prompt closes, or the page's box changes, the picture comes back
        // under it whole.
        bottomDirty_ = true;
        if (routed.went == KeyWent::consoleClosed || console_.page() != pageBefore) fullRedraw_ = true;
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

void TerminalHost::tellBreak(Clock::time_point now) {
  notice_ = kBreakNotice;
  noticeUntil_ = now + kNoticeFor;
}

void TerminalHost::measure() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    terminalColumns_ = size.ws_col;
    terminalRows_ = size.ws_row;
  }
  fullRedraw_ = true;
}

void TerminalHost::layOut(const Screen& screen) {
  const int columns = screen.columns();
  // The status line needs a row of its own under the picture, and the console's
  // prompt one under that, where the terminal has them.
  const int spareRows = std::clamp(terminalRows_ - Screen::kRows, 0, 2);
  Layout layout;
  if (terminalColumns_ < kLeastColumns || terminalRows_ < Screen::kRows) {
    layout.mode = Layout::tooSmall;
  } else if (terminalColumns_ >= screen.width() && terminalRows_ >= screen.height() / 2) {
    // Every pixel a half block.
    layout.mode = Layout::pixels;
    layout.columns = screen.width();
    layout.rows = screen.height() / 2;
  } else if (terminalColumns_ < 2 * kLeastColumns) {
    // A column to a cell; the 80-column screen is cut.
    layout.mode = Layout::cells;
    layout.columns = columns;
    layout.rows = Screen::kRows;
  } else {
    // The picture as a 4:3 monitor shows it, on terminal cells twice as high as they
    // are wide: 8 columns for 3 rows.
    layout.mode = Layout::scaled;
    layout.rows =
        std::clamp(std::min(terminalRows_ - spareRows, terminalColumns_ * 3 / 8), Screen::kRows, screen.height() / 2);
    layout.columns = std::clamp(layout.rows * 8 / 3, columns, std::min(terminalColumns_, screen.width()));
  }
  const bool status = layout.mode != Layout::tooSmall && terminalRows_ > layout.rows;
  layout.top = layout.mode == Layout::tooSmall ? 0 : std::max(0, (terminalRows_ - layout.rows - (status ? 1 : 0)) / 2);
  layout.left = std::max(0, (terminalColumns_ - layout.columns) / 2);
  if (layout != layout_) fullRedraw_ = true;
  layout_ = layout;
  pictureRows_ = layout.mode == Layout::tooSmall ? terminalRows_ : std::min(layout.rows, terminalRows_);
}

std::vector<std::vector<TerminalCell>> TerminalHost::pictureCells(const Screen& screen) const {
  switch (layout_.mode) {
    case Layout::scaled: return scaledPicture(screen, layout_.columns, layout_.rows);
    case Layout::pixels:
    case Layout::cells: {
      std::vector<std::vector<TerminalCell>> rows;
      for (int row = 1; row <= pictureRows_; ++row) {
        rows.push_back(layout_.mode == Layout::pixels ? pixelRow(screen, row, 1) : terminalRow(screen, row, 1));
      }
      return rows;
    }
    case Layout::tooSmall: break;
  }
  return {};
}

void TerminalHost::draw(Machine& machine) {
  const Screen& screen = machine.screen();
  layOut(screen);
  const auto now = Clock::now();
  // The first moment is the first picture's, however long the program took to start.
  if (startNoticeUntil_ == Clock::time_point{}) startNoticeUntil_ = now + kStartNoticeFor;
  const bool hasStatusRow = layout_.mode != Layout::tooSmall && terminalRows_ > pictureRows_;
  std::string status;
  if (settings_.status && hasStatusRow) {
    status = settings_.status->text(machine, static_cast<std::size_t>(terminalColumns_));
  }
  // A host key's notice stands on the status line for a moment, or without one over
  // the picture's last row; so does "Q quits" in the first moment of a run.
  std::string overlay;
  if (!notice_.empty() && now >= noticeUntil_) {
    notice_.clear();
    if (!hasStatusRow) fullRedraw_ = true;
  }
  if (!notice_.empty()) {
    (hasStatusRow ? status : overlay) = fitted(notice_, terminalColumns_);
  } else if (!hasStatusRow && now < startNoticeUntil_) {
    overlay = kQuitsText;
  } else if (overlayShown_) {
    fullRedraw_ = true;
  }
  const bool pictureChanged = screen.generation() != drawnGeneration_ || fullRedraw_;
  if (!pictureChanged && !bottomDirty_ && status == statusShown_ && overlay == overlayText_) return;

  // What a person sees has changed: the next reads come in short batches.
  machine.clock().changed();
  std::string out;
  if (pictureChanged) drawPicture(screen, out);
  if (pictureChanged || bottomDirty_ || status != statusShown_ || overlay != overlayText_) {
    statusShown_ = std::move(status);
    overlayText_ = std::move(overlay);
    drawBottom(machine, out);
  }
  writeAll(STDOUT_FILENO, out);
}

void TerminalHost::drawPicture(const Screen& screen, std::string& out) {
  if (fullRedraw_) {
    out += "\x1b[0m\x1b[2J";
    shown_.assign(static_cast<std::size_t>(pictureRows_), {});
    statusShown_.clear();
  }
  drawnGeneration_ = screen.generation();
  fullRedraw_ = false;
  bottomDirty_ = true;  // the console may lie over the picture
  if (layout_.mode == Layout::tooSmall) {
    drawTooSmall(out);
    return;
  }
  const std::vector<std::vector<TerminalCell>> rows = pictureCells(screen);
  const int visibleCells = std::min(layout_.columns, terminalColumns_ - layout_.left);
  std::optional<Rgb> fg;
  std::optional<Rgb> bg;
  int cursorRow = -1;
  int cursorColumn = -1;
  for (int row = 1; row <= pictureRows_; ++row) {
    const std::vector<TerminalCell>& cells = rows[static_cast<std::size_t>(row - 1)];
    const std::vector<TerminalCell>& before = shown_[static_cast<std::size_t>(row - 1)];
    const int terminalRow = layout_.top + row;
    for (int k = 0; k < visibleCells; ++k) {
      const TerminalCell& cell = cells[static_cast<std::size_t>(k)];
      if (before.size() == cells.size() && before[static_cast<std::size_t>(k)] == cell) continue;
      const int column = layout_.left + k + 1;
      if (terminalRow != cursorRow || column != cursorColumn) appendMove(out, terminalRow, column);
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
      cursorRow = terminalRow;
      cursorColumn = column + 1;
    }
    shown_[static_cast<std::size_t>(row - 1)] = cells;
  }
}

// Too small a terminal shows why, in its middle, word-wrapped to its width.
void TerminalHost::drawTooSmall(std::string& out) const {
  const std::string text = "the terminal needs at least " + std::to_string(kLeastColumns) + " \u00d7 " +
                           std::to_string(Screen::kRows) + " (now " + std::to_string(terminalColumns_) + " \u00d7 " +
                           std::to_string(terminalRows_) + ")";
  std::vector<std::string> lines;
  std::string word;
  auto place = [&](const std::string& w) {
    if (!lines.empty() && columnsOf(lines.back()) + 1 + columnsOf(w) <= static_cast<std::size_t>(terminalColumns_)) {
      lines.back() += " " + w;
    } else {
      lines.push_back(w);
    }
  };
  for (const char c : text + " ") {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      place(word);
      word.clear();
    }
  }
  const int first = std::max(1, (terminalRows_ - static_cast<int>(lines.size())) / 2 + 1);
  out += "\x1b[0m";
  for (std::size_t i = 0; i < lines.size() && first + static_cast<int>(i) <= terminalRows_; ++i) {
    const std::string shown = fitted(lines[i], terminalColumns_);
    const int width = static_cast<int>(columnsOf(shown));
    appendMove(out, first + static_cast<int>(i), std::max(1, (terminalColumns_ - width) / 2 + 1));
    out += shown;
  }
}

// What lies under or over the bottom of the picture: the status line on the row
// after it, when the terminal has one, else a notice over its last row; while the
// console is open its prompt on the row after the status line (or on the last row,
// over it or over the picture) and the last help or show in a box over the picture,
// its bottom right above the prompt. `holdText`, if given, stands in the place of
// the status line.
void TerminalHost::drawBottom(Machine& /*machine*/, std::string& out, const std::string* holdText) {
  bottomDirty_ = false;
  auto line = [this, &out](int row, int column, std::string_view text, Rgb ink, Rgb paper, int width) {
    appendMove(out, row, column);
    out += "\x1b[0m";
    appendColourCode(out, true, ink, settings_.colours);
    appendColourCode(out, false, paper, settings_.colours);
    std::string shown = fitted(text, width);
    shown.append(static_cast<std::size_t>(width) - columnsOf(shown), ' ');
    out += shown;
  };
  const Rgb black = adapterColour(0);
  const bool picture = layout_.mode != Layout::tooSmall;
  const int pictureBottom = layout_.top + pictureRows_;
  const int statusRow = picture ? pictureBottom + 1 : terminalRows_ + 1;
  if (statusRow <= terminalRows_) {
    const std::string& text = holdText != nullptr ? *holdText : statusShown_;
    appendMove(out, statusRow, 1);
    out += "\x1b[0m\x1b[2K";
    appendColourCode(out, true, adapterColour(holdText != nullptr ? 15 : 7), settings_.colours);
    // The status line comes fitted to the width (it may hold "°", two bytes in one
    // column).
    out += fitted(text, terminalColumns_);
    out += "\x1b[0m";
  } else if (picture && (holdText != nullptr || !overlayText_.empty())) {
    const std::string& text = holdText != nullptr ? *holdText : overlayText_;
    const int width = std::min(terminalColumns_, static_cast<int>(columnsOf(text)) + 2);
    line(pictureBottom, std::max(1, (terminalColumns_ - width) / 2 + 1), " " + text, adapterColour(15), black, width);
    out += "\x1b[0m";
  }
  overlayShown_ = statusRow > terminalRows_ && (holdText != nullptr || !overlayText_.empty());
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
  line(promptRow, 1, shown, adapterColour(fault ? 12 : 15), black, width);
  // The page in a box over the picture (never over the status line or the prompt),
  // its last lines when it is too long for the rows there are.
  const int boxBottom = std::min(picture ? pictureBottom : terminalRows_, promptRow - 1);
  const int boxTop = picture ? layout_.top + 1 : 1;
  if (!page.empty() && boxBottom - boxTop + 1 >= 3) {
    std::size_t longest = 0;
    for (const std::string& text : page) longest = std::max(longest, columnsOf(text));
    const int boxWidth = std::min(terminalColumns_, static_cast<int>(longest) + 4);
    const int inner = boxWidth - 2;
    const int pageRows = std::min(static_cast<int>(page.size()), boxBottom - boxTop + 1 - 2);
    const int area = picture ? layout_.columns : terminalColumns_;
    const int boxLeft = std::max(1, (picture ? layout_.left : 0) + (area - boxWidth) / 2 + 1);
    const int top = boxBottom - pageRows - 1;
    std::string rule;
    for (int i = 0; i < inner; ++i) rule += "\u2500";
    const Rgb ink = adapterColour(15);
    const Rgb paper = adapterColour(1);
    line(top, boxLeft, "\u250c" + rule + "\u2510", ink, paper, boxWidth);
    for (int i = 0; i < pageRows; ++i) {
      const std::string& text = page[page.size() - static_cast<std::size_t>(pageRows - i)];
      line(top + 1 + i, boxLeft, "\u2502", ink, paper, 1);
      line(top + 1 + i, boxLeft + 1, " " + text, adapterColour(7), paper, inner);
      line(top + 1 + i, boxLeft + boxWidth - 1, "\u2502", ink, paper, 1);
    }
    line(boxBottom, boxLeft, "\u2514" + rule + "\u2518", ink, paper, boxWidth);
  }
  out += "\x1b[0m";
  appendMove(out, promptRow, static_cast<int>(cursorColumn) + 1);
  out += "\x1b[?25h";
}

void TerminalHost::programEnded(Machine& machine, int status) {
  if (!active_) return;
  machine.clock().wakeOnInput(-1);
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
