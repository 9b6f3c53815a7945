// The printer whose paper is a PDF: a homepanel day in pages, every line of its text
// file in order; a live run killed after two pages; the part-page after a minute of
// quiet; a file that cannot be written.
#include "paper/pdf_paper_port.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "headless_run.h"
#include "patience.h"
#include "pdf_reader.h"
#include "scratch_folder.h"

namespace homeport {
namespace {

namespace fs = std::filesystem;
using testing::pdfPageLines;
using testing::pdfPages;

// A day of homepanel that prints hundreds of lines: the fans on and off every
// fifth of a second through the day, then the night.
std::string busyDay() {
  std::string script = "clock 2026-12-22 10:15:30.00\nat 0 axis 1 30\n";
  for (int i = 0; i < 600; ++i) {
    script +=
        "at " + std::to_string(i / 5) + "." + std::to_string(i % 5 * 2) + " axis 0 " + (i % 2 ? "60" : "95") + "\n";
  }
  return script + "at 190 key q\n";
}

TEST(PdfPrinter, AHomepanelDayGivesEveryLineOfItsTextFileInOrderSixtySixLinesAPage) {
  testing::HeadlessRun run(HOMEPANEL_BIN, "pdf-day");
  ASSERT_EQ(run.run(busyDay()), 0) << run.errors;
  const std::vector<std::string> lines = testing::printedLines(run.path("printer.txt"));
  ASSERT_GT(lines.size(), 4U * kLinesAPage) << "the day prints too little to fill pages";
  ASSERT_EQ(run.run(busyDay(), "--printer pdf:" + run.path("day.pdf")), 0) << run.errors;
  const auto pages = pdfPageLines(run.path("day.pdf"));
  const std::size_t wanted = (lines.size() + kLinesAPage - 1) / kLinesAPage;
  ASSERT_EQ(pages.size(), wanted);
  EXPECT_EQ(pdfPages(run.path("day.pdf")), static_cast<int>(wanted));
  for (std::size_t p = 0; p < pages.size(); ++p) {
    EXPECT_EQ(pages[p], testing::nonEmpty(lines, p * kLinesAPage, kLinesAPage)) << "page " << p + 1;
  }
  EXPECT_EQ(run.errors, "");
}

TEST(PdfPrinter, ALiveRunKilledAfterTwoPagesLeavesAPdfOfThoseTwoPages) {
  testing::ScratchFolder folder(fs::temp_directory_path() / ("homeport-pdf-killed-" + std::to_string(::getpid())));
  const std::string script = (folder.path() / "flap.txt").string(), pdf = (folder.path() / "cat.pdf").string();
  {
    // 160 passages, a twentieth of a second apart: two pages and part of a third.
    std::ofstream out(script);
    for (int i = 0; i < 160; ++i) out << "at " << 0.2 + i * 0.05 << " button A1 tap\n";
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::freopen((folder.path() / "stderr.txt").c_str(), "w", stderr);
    ::execl(CATDOOR_BIN, "catdoor", "--window", "--script", script.c_str(), "--printer", ("pdf:" + pdf).c_str(),
            "--time-limit", "120", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  const bool twoPages = testing::pollUntil([&] { return pdfPages(pdf) == 2; }, std::chrono::seconds(60));
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(twoPages) << "the second page never came";
  EXPECT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(pdfPages(pdf), 2);
  const auto pages = pdfPageLines(pdf);
  ASSERT_EQ(pages.size(), 2U);
  for (const auto& page : pages) {
    ASSERT_EQ(page.size(), static_cast<std::size_t>(kLinesAPage));
    for (const std::string& line : page) EXPECT_TRUE(line.starts_with("THE CAT IS ")) << line;
  }
  // Each page replaced the file whole: nothing half-written lies beside it.
  EXPECT_FALSE(fs::exists(folder.path() / ".cat.pdf.part"));
}

struct PdfPort : ::testing::Test {
  testing::ScratchFolder folder{fs::temp_directory_path() / ("homeport-pdf-port-" + std::to_string(::getpid()))};
  std::string file = (folder.path() / "paper.pdf").string();
  std::vector<std::string> told;

  std::unique_ptr<PaperPort> open() {
    PaperSetup setup;
    setup.destination = "pdf:" + file;
    setup.program = "catdoor";
    setup.tell = [this](const std::string& text) { told.push_back(text); };
    std::string error;
    auto port = openPdfPaperPort(setup, error);
    EXPECT_TRUE(port) << error;
    return port;
  }
  static PortStatus print(PaperPort& port, const std::string& line) {
    PortStatus last;
    for (const char c : line + "\r\n") last = port.send(static_cast<std::uint8_t>(c));
    return last;
  }
};

TEST_F(PdfPort, APartPageIsWrittenAfterAMinuteOfQuietAndTheLinesAfterItGoOnTheSamePage) {
  auto port = open();
  port->clockAt(0);
  print(*port, "THE CAT IS OUT AT 10:15:31");
  port->clockAt(1 * kUnitsPerSecond);  // printed by then
  port->clockAt(60 * kUnitsPerSecond);
  EXPECT_FALSE(fs::exists(file)) << "written before its minute";
  port->clockAt(61 * kUnitsPerSecond);
  ASSERT_EQ(pdfPageLines(file), (std::vector<std::vector<std::string>>{{"THE CAT IS OUT AT 10:15:31"}}));
  // The paper is continuous: the next lines fill the same page, written whole when full.
  for (int i = 1; i < kLinesAPage; ++i) print(*port, "LINE " + std::to_string(i));
  const auto pages = pdfPageLines(file);
  ASSERT_EQ(pages.size(), 1U);
  EXPECT_EQ(pages[0].size(), static_cast<std::size_t>(kLinesAPage));
  // And at the end, the part-page after it.
  print(*port, "THE CAT IS IN AT 10:17:00");
  port.reset();
  EXPECT_EQ(pdfPageLines(file).back(), (std::vector<std::string>{"THE CAT IS IN AT 10:17:00"}));
  EXPECT_TRUE(told.empty());
}

TEST_F(PdfPort, APageThatCannotBeWrittenIsADeviceFaultToldWithItsReasonAndKeptForTheNext) {
  auto port = open();
  fs::remove_all(folder.path());
  for (int i = 1; i < kLinesAPage; ++i) EXPECT_EQ(print(*port, "LINE"), PortStatus{});
  EXPECT_EQ(print(*port, "LAST"), PortStatus{.ioError = true});
  ASSERT_EQ(told.size(), 1U);
  EXPECT_NE(told[0].find("printer pdf:" + file + ": cannot write"), std::string::npos) << told[0];
  EXPECT_NE(told[0].find("No such file or directory"), std::string::npos) << told[0];
  // The folder back: the next page brings the one that failed with it.
  fs::create_directories(folder.path());
  for (int i = 0; i < kLinesAPage; ++i) print(*port, "MORE");
  EXPECT_EQ(pdfPages(file), 2);
}

}  // namespace
}  // namespace homeport
