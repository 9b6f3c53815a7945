// The machine console in a real window (Xvfb, keys sent with xdotool): Ctrl+] opens
// it, a command sets a sensor while the program runs, a wrong line shows its message.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "headless_run.h"
#include "live_window.h"
#include "tmux_session.h"

namespace {

using homeport::testing::TmuxSession;

using homeport::testing::XServer;

bool haveTools() {
  return std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v openbox >/dev/null") ==
         0;
}

TEST(HomePanelWindow, CtrlRightBracketOpensTheConsoleWhereACommandSetsASensor) {
  if (!haveTools()) GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
  XServer x;
  ASSERT_TRUE(x.ready()) << "Xvfb or its window manager did not start";
  homeport::testing::HeadlessRun files(HOMEPANEL_BIN, "homepanel-window-console");
  // Under the sanitizers, the leaks that a real X display brings with it (the
  // desktop bus, the X libraries SDL loads) are not this program's: not looked for.
  const std::string env = "DISPLAY=" + x.display() +
                          " SDL_AUDIODRIVER=dummy HOMEPORT_WINDOW_PROBE=" + files.path("probe.txt") +
                          " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ";
  // The program as a child of the test, so that its exit status can be had.
  const std::string start = "exec env " + env + HOMEPANEL_BIN " --window --printer " + files.path("printer.txt") +
                            " 2>" + files.path("stderr.txt");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", start.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  const std::string xdotool = "DISPLAY=" + x.display() + " xdotool ";
  auto send = [&xdotool](const std::string& args) {
    return std::system((xdotool + args + " >/dev/null 2>&1").c_str());
  };
  // The window, once it is there, gets the keyboard.
  ASSERT_TRUE(TmuxSession::waitFor([&] {
    std::string id;
    if (FILE* found = ::popen((xdotool + "search --pid " + std::to_string(pid) + " 2>/dev/null").c_str(), "r")) {
      char line[64] = {};
      if (std::fgets(line, sizeof line, found) != nullptr) id = line;
      ::pclose(found);
    }
    return !id.empty() && send("windowfocus --sync " + id) == 0;
  })) << files.read("stderr.txt");
  auto probe = [&files] { return files.read("probe.txt"); };

  ASSERT_TRUE(TmuxSession::waitFor([&] { return probe().find("\nfocused 1\n") != std::string::npos; })) << probe();
  // A key sent before the window has taken the focus is lost: Ctrl+] again until the
  // console is open (it toggles, so each waits long enough to be seen).
  const auto consoleOpen = [&] { return probe().find("\nconsole > \n") != std::string::npos; };
  ASSERT_TRUE(TmuxSession::waitFor([&] {
    send("key ctrl+bracketright");
    return TmuxSession::waitFor(consoleOpen, std::chrono::seconds(3));
  })) << probe();
  send("type --delay 20 'axis 7 1'");
  send("key Return");
  EXPECT_TRUE(TmuxSession::waitFor([&] {
    return probe().find("\nconsole > axis number must be 0 to 3, not '7'\n") != std::string::npos;
  })) << probe();
  send("type --delay 20 'axis 0 91'");
  send("key Return");
  send("type --delay 20 'screen " + files.path("now.txt") + "'");
  send("key Return");
  EXPECT_TRUE(TmuxSession::waitFor([&] {
    std::filesystem::remove(files.path("now.txt"));
    send("type --delay 20 'screen " + files.path("now.txt") + "'");
    send("key Return");
    TmuxSession::waitFor([&] { return std::filesystem::exists(files.path("now.txt")); }, std::chrono::seconds(2));
    const auto rows = files.rows("now.txt");
    return rows.size() > 3 && rows[3].find(" 91   F") != std::string::npos;
  })) << probe();
  // The fan came on at 91, and the program printed it meanwhile.
  EXPECT_TRUE(TmuxSession::waitFor([&] { return probe().find("paper ATTIC FAN ON AT") != std::string::npos; }))
      << probe();
  // Esc closes the console; then q is the program's again.
  send("key Escape");
  EXPECT_TRUE(TmuxSession::waitFor([&] { return probe().find("\nconsole ") == std::string::npos; })) << probe();
  send("type q");
  int status = -1;
  EXPECT_TRUE(TmuxSession::waitFor([&] {
    int raw = 0;
    if (::waitpid(pid, &raw, WNOHANG) != pid) return false;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
  }));
  EXPECT_EQ(status, 0) << files.read("stderr.txt");
  if (status == -1) ::kill(pid, SIGKILL);
}

}  // namespace
