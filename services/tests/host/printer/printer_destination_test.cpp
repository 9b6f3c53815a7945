// The --printer option made into a destination, and the default file in the user's
// state folder.
#include "printer/printer_destination.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "errors.h"
#include "printer_port.h"
#include "printer_port_fixture.h"

namespace homeport {
namespace {

using testing::contents;
using testing::PrinterPortTest;

namespace fs = std::filesystem;

TEST_F(PrinterPortTest, TheOptionChoosesTheDestination) {
  std::string error, notice;
  EXPECT_EQ(openPrinterPort("none", error, notice), nullptr);
  EXPECT_EQ(error, "");

  const fs::path file = dir / "log.txt";
  auto port = openPrinterPort(file.string(), error, notice);
  ASSERT_TRUE(port) << error;
  port->send('F');
  port->send('\n');
  EXPECT_EQ(contents(file), "F\n");
  EXPECT_EQ(notice, "");  // only the default file is told

  // A character device that reports no printer status is written to all the same,
  // and its "no space" is no paper end: it is not a printer.
  port = openPrinterPort("device:/dev/null", error, notice);
  ASSERT_TRUE(port) << error;
  port->initialise();
  EXPECT_EQ(port->send('D'), PortStatus{});
  if (fs::exists("/dev/full")) {
    port = openPrinterPort("device:/dev/full", error, notice);
    ASSERT_TRUE(port) << error;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(errorCodeFor(port->send('D')), err::kDeviceFault);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("printer device:/dev/full: the disk is full"),
              std::string::npos);
  }

  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = dir / "folder";
  fs::create_directory(folder);
  struct Bad {
    std::string option;
    std::string inError;
  };
  for (const Bad& b :
       {Bad{"", "--printer needs"}, Bad{"device:", "needs the path"},
        Bad{"device:" + (dir / "no-such-lp").string(), "no-such-lp: No such file"},
        Bad{"device:" + file.string(), "log.txt: not a character device"},
        Bad{"device:" + fifo.string(), "fifo: not a character device"}, Bad{folder.string(), "folder: it is a folder"},
        Bad{(dir / "missing" / "log.txt").string(), "missing: No such file"},
        // A PDF is replaced whole at each page: a plain file or none, in a folder that is there.
        Bad{"pdf:", "needs the name of a PDF file"}, Bad{"pdf:" + folder.string(), "folder: it is a folder"},
        Bad{"pdf:" + fifo.string(), "fifo: not a plain file"},
        Bad{"pdf:" + (dir / "missing" / "p.pdf").string(), "missing: No such file"},
        Bad{"cups:the office", "a CUPS queue's name has no spaces"}}) {
    error.clear();
    EXPECT_NE(checkPrinterDestination(b.option), "") << b.option;
    EXPECT_EQ(openPrinterPort(b.option, error, notice), nullptr) << b.option;
    EXPECT_NE(error.find(b.inError), std::string::npos) << b.option << ": " << error;
  }
  EXPECT_EQ(contents(file), "F\n") << "a refused destination changed a file";
}

TEST_F(PrinterPortTest, TheDefaultFileFollowsTheXdgStateDirectory) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string file;
  };
  const Case cases[] = {
      {"/srv/state", "/home/ann", "/srv/state/homeport/printer.txt"},
      {nullptr, "/home/ann", "/home/ann/.local/state/homeport/printer.txt"},
      {"", "/home/ann", "/home/ann/.local/state/homeport/printer.txt"},
      {"relative/state", "/home/ann", "/home/ann/.local/state/homeport/printer.txt"},
  };
  for (const Case& c : cases) {
    setOrUnset("XDG_STATE_HOME", c.xdg);
    setOrUnset("HOME", c.home);
    EXPECT_EQ(defaultPrinterFile(), c.file) << (c.xdg ? c.xdg : "(unset)");
  }

  // Without --printer the folders are made, closed to others, and the place is told.
  setOrUnset("XDG_STATE_HOME", (dir / "fresh" / "state").c_str());
  EXPECT_EQ(checkPrinterDestination(std::nullopt), "");
  std::string error, notice;
  auto port = openPrinterPort(std::nullopt, error, notice);
  ASSERT_TRUE(port) << error;
  const fs::path file = dir / "fresh" / "state" / "homeport" / "printer.txt";
  EXPECT_NE(notice.find(file.string()), std::string::npos) << notice;
  port->send('S');
  port->send('\n');
  EXPECT_EQ(contents(file), "S\n");
  EXPECT_EQ(fs::status(dir / "fresh" / "state" / "homeport").permissions() & fs::perms::all, fs::perms::owner_all);
}

// A folder that others can write in, or that is another's, could hold a link planted
// in place of the file: the run is refused before it starts.
TEST_F(PrinterPortTest, TheDefaultFileIsNeverWrittenInAFolderOthersControlNorThroughALink) {
  const fs::path state = dir / "state";
  const fs::path folder = state / "homeport";
  fs::create_directories(folder);
  setOrUnset("XDG_STATE_HOME", state.c_str());
  const fs::path victim = dir / "victim.txt";
  std::ofstream(victim) << "precious\n";

  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string inError;
    bool refusedBeforeTheRun;
  };
  const Case cases[] = {
      {"writable by others", [&] { fs::permissions(folder, fs::perms::all); }, "is writable by others", true},
      {"writable by the group", [&] { fs::permissions(folder, fs::perms::owner_all | fs::perms::group_write); },
       "is writable by others", true},
      {"another user's", [&] { (void)::chown(folder.c_str(), 65534, 65534); }, "belongs to another user", true},
      {"the file a link", [&] { fs::create_symlink(victim, folder / "printer.txt"); }, "it is a symbolic link", false},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder);
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all);
    c.arrange();
    if (std::string(c.what) == "another user's" && fs::status(folder).permissions() == fs::perms::none) continue;
    struct stat st {};
    ::stat(folder.c_str(), &st);
    if (std::string(c.what) == "another user's" && st.st_uid == ::geteuid()) continue;  // only root can give it away
    const std::string early = checkPrinterDestination(std::nullopt);
    EXPECT_EQ(early.find(c.inError) != std::string::npos, c.refusedBeforeTheRun) << c.what << ": " << early;
    std::string error, notice;
    EXPECT_EQ(openPrinterPort(std::nullopt, error, notice), nullptr) << c.what;
    EXPECT_NE(error.find(c.inError), std::string::npos) << c.what << ": " << error;
  }
  EXPECT_EQ(contents(victim), "precious\n");
}

}  // namespace
}  // namespace homeport
