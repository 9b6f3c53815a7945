// Console commands piped into homepanel as another program would send them: headless,
// where each takes effect at the virtual time it is read, and live in a terminal,
// where the keys still come from the keyboard.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console/console_pipe.h"
#include "console_fixture.h"
#include "events/command_queue.h"
#include "headless_run.h"
#include "tmux_session.h"

namespace {

using homeport::testing::TmuxSession;

// A writer to a program's standard input or a named pipe, one line at a time.
class CommandWriter {
 public:
  // `owned`: closed here at the end (a named pipe), else by its owner (popen's pipe).
  CommandWriter(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~CommandWriter() {
    if (owned_) close();
  }
  void send(const std::string& line) const {
    const std::string text = line + "\n";
    ASSERT_EQ(::write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool owned_;
};

// Sends `screen FILE` until the dump's row shows `wanted` (the program has had a pass
// since the last command); whether it did within the time-out.
bool screenShows(const CommandWriter& commands, const homeport::testing::HeadlessRun& files, std::size_t row,
                 const std::string& wanted) {
  return TmuxSession::waitFor([&] {
    std::filesystem::remove(files.path("now.txt"));
    commands.send("screen " + files.path("now.txt"));
    TmuxSession::waitFor([&] { return std::filesystem::exists(files.path("now.txt")); }, std::chrono::seconds(2));
    const auto rows = files.rows("now.txt");
    return rows.size() > row && rows[row].find(wanted) != std::string::npos;
  });
}

TEST(HomePanelConsolePipe, HeadlessCommandsTakeEffectAsTheyArriveAndAWrongOneIsSkipped) {
  homeport::testing::HeadlessRun files(HOMEPANEL_BIN, "homepanel-pipe-headless");
  const std::string cmd = HOMEPANEL_BIN " --headless --console - --printer " + files.path("printer.txt") + " 2>" +
                          files.path("stderr.txt") + " >" + files.path("stdout.txt");
  FILE* program = ::popen(cmd.c_str(), "w");
  ASSERT_NE(program, nullptr);
  {
    CommandWriter commands(::fileno(program), false);
    commands.send("axis 0 91");
    commands.send("axis 1 24");
    commands.send("axis 5 1");
    EXPECT_TRUE(screenShows(commands, files, 3, " 91   F")) << files.read("stderr.txt");
    EXPECT_TRUE(screenShows(commands, files, 11, " 24  %"));
    commands.send("show");
    commands.send("snapshot /nonexistent-folder/x.png");  // told, and the run goes on
    commands.send("axis 0 47");
    EXPECT_TRUE(screenShows(commands, files, 3, " 47   F"));
    commands.send("end");
  }
  const int raw = ::pclose(program);
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0);
  const std::string errors = files.read("stderr.txt");
  EXPECT_NE(errors.find("console line 3: axis number must be 0 to 3, not '5'\n"), std::string::npos) << errors;
  EXPECT_NE(errors.find(": snapshot /nonexistent-folder/x.png: No such file or directory\n"), std::string::npos)
      << errors;
  EXPECT_NE(files.read("stdout.txt").find("axis 0 inside temp F  91\n"), std::string::npos) << files.read("stdout.txt");
  // The fan and the grow lights came on at 91 and 24 and were logged.
  const std::string printed = files.read("printer.txt");
  EXPECT_NE(printed.find("ATTIC FAN ON AT "), std::string::npos) << printed;
  EXPECT_NE(printed.find("GREENHOUSE GROW LIGHTS ARE ON AT "), std::string::npos) << printed;
}

TEST(HomePanelConsolePipe, LiveInATerminalThePipeSetsTheSensorsAndTheKeysStillQuit) {
  if (!homeport::testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  homeport::testing::HeadlessRun files(HOMEPANEL_BIN, "homepanel-pipe-live");
  const std::string fifo = files.path("commands");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TmuxSession live("pipe", 80, 26,
                   "cat " + fifo +
                       " | env SDL_AUDIODRIVER=dummy TERM=xterm-256color COLORTERM=truecolor " HOMEPANEL_BIN
                       " --terminal --console - --printer " +
                       files.path("printer.txt"));
  const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for cat
  ASSERT_GE(fd, 0);
  CommandWriter commands(fd, true);
  commands.send("axis 0 91");
  EXPECT_TRUE(TmuxSession::waitFor([&] {
    return homeport::testing::rowText(live.grid(), 3).find("91") != std::string::npos;
  })) << live.capture();
  EXPECT_TRUE(screenShows(commands, files, 3, " 91   F"));
  commands.send("axis 9 9");
  live.type("q");    // from the terminal, while standard input is the pipe
  commands.close();  // and the pipe ends, so that its cat ends too
  EXPECT_TRUE(TmuxSession::waitFor([&] { return live.commandEnded(); })) << live.capture();
  EXPECT_EQ(live.exitStatus(), 0);
  EXPECT_TRUE(live.terminalSettingsRestored());
  // Standard error was held while the picture was up, and shown after it.
  EXPECT_TRUE(TmuxSession::waitFor([&] {
    return live.capture().find("console line 3: axis number must be 0 to 3, not '9'") != std::string::npos;
  })) << live.capture();
}

// Whoever can write to the pipe drives the machine, and with `screen FILE` writes over
// this user's files: a pipe of another user, or one its group or others may write to,
// is refused before a line of it is read. The lines wait in the pipe (the test holds
// both its ends) before the program starts.
TEST(HomePanelConsolePipe, APipeOthersCouldWriteToIsRefusedBeforeALineIsRead) {
  const passwd* nobody = ::getpwnam("nobody");
  const bool canGiveAway = ::geteuid() == 0 && nobody != nullptr;
  const struct {
    const char* name;
    mode_t mode;
    bool anotherUsers;
    bool throughALink;
    std::string refusal;  // after "--console PATH: "; empty when the pipe is taken
  } cases[] = {
      {"own", 0600, false, false, ""},
      {"group-writable", 0620, false, false,
       "writable by its group or by others, who could send it commands (chmod go-w PATH)"},
      {"another user's", 0666, true, false,
       "belongs to another user, who could send it commands; make a named pipe of your own (mkfifo -m 600 PATH)"},
      // A link is followed, and what it leads to is checked.
      {"one's own through a link", 0600, false, true, ""},
      {"another user's through a link", 0666, true, true,
       "belongs to another user, who could send it commands; make a named pipe of your own (mkfifo -m 600 PATH)"},
  };
  bool leftOut = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.anotherUsers && !canGiveAway) {
      leftOut = true;
      continue;
    }
    homeport::testing::HeadlessRun files(HOMEPANEL_BIN, "pipe-owner");
    const std::string secret = files.path("secret.txt"), fifo = files.path("commands");
    std::ofstream(secret) << "this user's own\n";
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(fifo.c_str(), c.mode), 0);
    if (c.anotherUsers) {
      ASSERT_EQ(::chown(fifo.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    std::string given = fifo;
    if (c.throughALink) {
      given = files.path("link");
      std::filesystem::create_symlink(fifo, given);
    }
    const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::string lines = "screen " + secret + "\nend\n";
    ASSERT_EQ(::write(held, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));

    const int status = files.run("at 36000 end\n", "--console " + given);
    std::string left(lines.size() + 1, '\0');
    const ssize_t unread = ::read(held, left.data(), left.size());
    ::close(held);
    struct stat st {};
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600U) << "a dump widened the file's mode";
    if (c.refusal.empty()) {
      EXPECT_EQ(status, 0) << files.errors;
      EXPECT_EQ(files.rows("secret.txt").size(), 25U) << "the screen was not written";
      EXPECT_EQ(unread, -1) << "the lines were not read";
      continue;
    }
    std::string refusal = c.refusal;
    if (const auto at = refusal.find("PATH"); at != std::string::npos) refusal.replace(at, 4, given);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(files.errors, "homepanel: --console " + given + ": " + refusal + "\n");
    EXPECT_EQ(files.read("secret.txt"), "this user's own\n");
    EXPECT_EQ(unread, static_cast<ssize_t>(lines.size())) << "the program read from the pipe";
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
  if (leftOut) GTEST_SKIP() << "not root: a pipe cannot be given to another user here, so that case was left out";
}

// Standard input that is the terminal itself would be read twice, as keys and as
// commands: refused, with the way to the console.
TEST(HomePanelConsolePipe, StandardInputThatIsTheTerminalIsRefused) {
  if (!homeport::testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession live("pipe-tty", 100, 10, HOMEPANEL_BIN " --terminal --console -");
  ASSERT_TRUE(TmuxSession::waitFor([&] { return live.commandEnded(); })) << live.capture();
  EXPECT_EQ(live.exitStatus(), 2);
  EXPECT_NE(live.capture().find("--console -: standard input is the terminal; there, Ctrl+] opens the console"),
            std::string::npos)
      << live.capture();
}

}  // namespace

// The pipe's reader itself, beside a bare machine.
namespace homeport {
namespace {

using testing::Console;

// Lines read on the pipe's thread reach the machine at its next input read; a wrong
// one is told on standard error with its number and the rest go on.
TEST_F(Console, APipesLinesArriveInOrderAndItsWritersMayComeAndGo) {
  const std::string fifo =
      (std::filesystem::temp_directory_path() / ("homeport-console-fifo-" + std::to_string(::getpid()))).string();
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  CommandQueue queue;
  queue.setWiring(wiring);
  std::vector<std::string> replies;
  queue.onReply([&replies](const std::string& origin, const ConsoleReply& r) {
    replies.push_back(origin + ": " + (r.page.empty() ? r.message : r.page[0]));
  });
  host.addSource(queue);
  std::string error;
  ::testing::internal::CaptureStderr();
  {
    auto pipe = ConsolePipe::open(fifo, queue, error);
    ASSERT_TRUE(pipe) << error;
    // Two writers, one after the other, as a shell loop makes them.
    for (const char* text : {"axis 0 40\naxis 7 1\n", "button A1 down\nshow\nsnapshot /nonexistent/x.png\n"}) {
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
      ::close(fd);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (replies.size() < 2 && std::chrono::steady_clock::now() < deadline) {
      machine.inputRead();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }  // the pipe stops here, its thread waiting for more
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors, "console line 2: axis number must be 0 to 3, not '7'\n");
  EXPECT_EQ(machine.gamePort().sensor(0), 40);
  EXPECT_TRUE(machine.gamePort().buttonDown(Button::a1));
  ASSERT_EQ(replies.size(), 2U);
  EXPECT_EQ(replies[0], "console line 4: axis 0 inside temp F  40    read 0");
  EXPECT_EQ(replies[1], "console line 5: snapshot /nonexistent/x.png: No such file or directory");
  EXPECT_FALSE(ConsolePipe::open(fifo + "-missing", queue, error));
  EXPECT_EQ(error, "--console " + fifo + "-missing: No such file or directory");
  const std::string folder = std::filesystem::temp_directory_path().string();
  EXPECT_FALSE(ConsolePipe::open(folder, queue, error));
  EXPECT_EQ(error, "--console " + folder + ": a folder, not a named pipe or a file");
  std::filesystem::remove(fifo);
}

// A machine that takes no input (a printer holding it up) fills the queue: the pipe's
// reader then waits for room, with every line kept in order, none dropped.
TEST_F(Console, AFullQueuePausesThePipeAndNoLineIsLost) {
  const std::string fifo =
      (std::filesystem::temp_directory_path() / ("homeport-console-full-" + std::to_string(::getpid()))).string();
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  CommandQueue queue(4);
  queue.setWiring(wiring);
  std::vector<std::string> carriedOut;
  queue.onReply([&](const std::string& origin, const ConsoleReply&) { carriedOut.push_back(origin); });
  host.addSource(queue);
  std::string error;
  {
    auto pipe = ConsolePipe::open(fifo, queue, error);
    ASSERT_TRUE(pipe) << error;
    constexpr int kLines = 50;
    std::string text;
    for (int i = 0; i < kLines; ++i) text += "show\n";
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (queue.waitForRoom(std::chrono::milliseconds(0)) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Time for a reader that did not wait to push on.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    machine.inputRead();
    EXPECT_EQ(carriedOut,
              (std::vector<std::string>{"console line 1", "console line 2", "console line 3", "console line 4"}));
    while (carriedOut.size() < kLines && std::chrono::steady_clock::now() < deadline) {
      machine.inputRead();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(carriedOut.size(), static_cast<std::size_t>(kLines));
    for (std::size_t i = 0; i < carriedOut.size(); ++i)
      EXPECT_EQ(carriedOut[i], "console line " + std::to_string(i + 1));
    EXPECT_EQ(queue.dropped(), 0U);
    // A reader that waits for room still stops with the run.
    const int again = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(again, 0);
    ASSERT_EQ(::write(again, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(again);
    while (queue.waitForRoom(std::chrono::milliseconds(0)) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::filesystem::remove(fifo);
}

}  // namespace
}  // namespace homeport
