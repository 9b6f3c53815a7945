// The printer whose paper is a CUPS queue, on a cupsd of the test's own: a catdoor run
// as one job a page; a stopped queue's off-line course, enabled in time and not; a
// queue or a server that is not there; a refused job's pages kept.
#include "paper/cups_paper_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cups_server.h"
#include "headless_run.h"
#include "patience.h"
#include "pdf_reader.h"

namespace homeport {
namespace {

namespace fs = std::filesystem;
using testing::pdfPageLines;

// `passages` taps of the flap, a tenth of a second apart: a line each; then the end.
std::string flapScript(int passages) {
  std::string script = "clock 2026-12-22 10:15:30.00\n";
  for (int i = 1; i <= passages; ++i) {
    script += "at " + std::to_string(i / 10) + "." + std::to_string(i % 10) + " button A1 tap\n";
  }
  return script + "at " + std::to_string(passages / 10 + 1) + " end\n";
}

struct CupsPrinter : ::testing::Test {
  void SetUp() override {
    if (!testing::cupsdInstalled()) GTEST_SKIP() << "cupsd is not installed (Debian's cups-daemon)";
    for (const char* name : {"CUPS_SERVER", "XDG_STATE_HOME", "PRINTER", "LPDEST"}) {
      if (const char* v = std::getenv(name)) saved.emplace_back(name, v);
      ::unsetenv(name);
    }
    server.emplace(::testing::UnitTest::GetInstance()->current_test_info()->name());
    server->addQueue("paper");
    ::setenv("CUPS_SERVER", server->address().c_str(), 1);
    ::setenv("XDG_STATE_HOME", (server->dir / "state-home").c_str(), 1);
  }
  void TearDown() override {
    for (const char* name : {"CUPS_SERVER", "XDG_STATE_HOME"}) ::unsetenv(name);
    for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
  }

  // The jobs' pages once `count` jobs have come out of the queue.
  std::vector<std::vector<std::string>> jobPages(std::size_t count) const {
    EXPECT_TRUE(testing::pollUntil([&] { return server->jobs().size() >= count; }, std::chrono::seconds(30)))
        << server->jobs().size() << " jobs of " << count;
    std::vector<std::vector<std::string>> pages;
    for (const fs::path& job : server->jobs()) {
      for (auto& page : pdfPageLines(job.string())) pages.push_back(std::move(page));
    }
    return pages;
  }

  std::vector<std::pair<std::string, std::string>> saved;
  std::optional<testing::CupsServer> server;
};

TEST_F(CupsPrinter, ACatdoorRunArrivesAsAJobAPageWithTheLinesOfItsTextFile) {
  testing::HeadlessRun run(CATDOOR_BIN, "cups-catdoor");
  ASSERT_EQ(run.run(flapScript(80)), 0) << run.errors;
  const auto lines = testing::printedLines(run.path("printer.txt"));
  ASSERT_EQ(lines.size(), 80U);
  ASSERT_EQ(run.run(flapScript(80), "--printer cups:paper"), 0) << run.errors;
  // A full page as it filled, the part-page at the end.
  const auto pages = jobPages(2);
  ASSERT_EQ(pages.size(), 2U);
  EXPECT_EQ(pages[0], testing::nonEmpty(lines, 0, kLinesAPage));
  EXPECT_EQ(pages[1], testing::nonEmpty(lines, kLinesAPage, kLinesAPage));
  // cups: is the default queue, once there is one.
  ASSERT_EQ(server->command("lpadmin -d paper"), 0);
  ASSERT_EQ(run.run(flapScript(3), "--printer cups:"), 0) << run.errors;
  EXPECT_EQ(jobPages(3).back(), testing::nonEmpty(lines, 0, 3));
  // A minute of the program's time with nothing printed sends the part-page; the
  // lines after it are a page of their own.
  ASSERT_EQ(run.run("clock 2026-12-22 10:15:30.00\nat 0.1 button A1 tap\nat 0.2 button A1 tap\n"
                    "at 70 button A1 tap\nat 75 end\n",
                    "--printer cups:paper"),
            0)
      << run.errors;
  const auto later = jobPages(5);
  ASSERT_EQ(later.size(), 5U);
  EXPECT_EQ(later[3], testing::nonEmpty(lines, 0, 2));
  ASSERT_EQ(later[4].size(), 1U);
  EXPECT_TRUE(later[4][0].starts_with("THE CAT IS OUT AT 10:16:40")) << later[4][0];
}

TEST_F(CupsPrinter, AStoppedQueueIsOffLineItsLinesPrintOnceEnabledInTimeAndElseTimeOut) {
  ASSERT_EQ(server->command("cupsdisable paper"), 0);
  testing::HeadlessRun run(CATDOOR_BIN, "cups-stopped");
  std::atomic<bool> ended = false;
  int status = -1;
  std::thread runner([&] {
    status = run.run(flapScript(5), "--printer cups:paper");
    ended = true;
  });
  // The first line waits for the queue, in real time, the virtual clock standing.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(ended) << "the run did not wait for the stopped queue";
  EXPECT_TRUE(server->jobs().empty());
  ASSERT_EQ(server->command("cupsenable paper"), 0);
  runner.join();
  EXPECT_EQ(status, 0) << run.errors;
  ASSERT_EQ(jobPages(1).size(), 1U);
  EXPECT_EQ(jobPages(1)[0].size(), 5U);
  // Left stopped, the character gives up after the printer's time-out.
  ASSERT_EQ(server->command("cupsdisable paper"), 0);
  EXPECT_EQ(run.run(flapScript(5), "--printer cups:paper"), 1);
  EXPECT_NE(run.errors.find("catdoor: printer cups:paper: took nothing within the printer's time-out of 20 s: "
                            "stopped, the printer off line (Paused)"),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("Device Timeout"), std::string::npos) << run.errors;
  EXPECT_EQ(server->jobs().size(), 1U);
}

TEST_F(CupsPrinter, AQueueOrAServerThatIsNotThereIsDeviceUnavailableInItsOwnWords) {
  const int closed = testing::freeLoopbackPort();
  struct Case {
    std::string destination, server, words;
  };
  for (const Case& c :
       {Case{"cups:nosuch", server->address(),
             "printer cups:nosuch: no such queue (The printer or class does not exist.)"},
        Case{"cups:", server->address(), "printer cups:: no such queue (no default queue is set: lpoptions -d QUEUE"},
        Case{"cups:paper", "127.0.0.1:" + std::to_string(closed),
             "printer cups:paper: the CUPS server cannot be reached (nothing answers at 127.0.0.1:" +
                 std::to_string(closed) + ")"}}) {
    SCOPED_TRACE(c.destination + " on " + c.server);
    ::setenv("CUPS_SERVER", c.server.c_str(), 1);
    testing::HeadlessRun run(CATDOOR_BIN, "cups-missing");
    EXPECT_EQ(run.run(flapScript(2), "--printer " + c.destination), 1);
    EXPECT_NE(run.errors.find("catdoor: " + c.words), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("Device Unavailable"), std::string::npos) << run.errors;
  }
  EXPECT_TRUE(server->jobs().empty());
}

TEST_F(CupsPrinter, ARefusedJobsPagesAreKeptInTheDefaultPrinterFolderAndTheMessageSaysWhere) {
  std::mutex mutex;
  std::vector<std::string> told;
  PaperSetup setup;
  setup.destination = "cups:paper";
  setup.program = "catdoor";
  setup.stalls = Stalls::waitInRealTime;  // the first byte waits for the queue's first answer
  setup.keptFolder = (server->dir / "kept").string();
  setup.tell = [&](const std::string& text) {
    const std::lock_guard lock(mutex);
    told.push_back(text);
  };
  std::string error;
  auto port = openCupsPaperPort(setup, error);
  ASSERT_TRUE(port) << error;
  const auto queue = port->queueWatch();
  for (const char c : std::string("THE CAT IS OUT AT 10:15:31\r\nTHE CAT IS IN AT 10:15:40\r\n")) {
    ASSERT_EQ(port->send(static_cast<std::uint8_t>(c)), PortStatus{});
  }
  EXPECT_EQ(queue(), "queue paper: ready");
  ASSERT_EQ(server->command("cupsreject -r 'out of toner' paper"), 0);
  // The part-page goes as a job, which the queue refuses.
  port->flush();
  std::string said;
  ASSERT_TRUE(testing::pollUntil(
      [&] {
        const std::lock_guard lock(mutex);
        for (const std::string& t : told) {
          if (t.find("was not taken") != std::string::npos) said = t;
        }
        return !said.empty();
      },
      std::chrono::seconds(20)));
  EXPECT_TRUE(
      said.starts_with("printer cups:paper: page 1 was not taken (Destination \"paper\" is not accepting jobs.)"))
      << said;
  const std::string marker = "the pages not taken are in ";
  ASSERT_NE(said.find(marker), std::string::npos) << said;
  const std::string kept = said.substr(said.find(marker) + marker.size());
  EXPECT_TRUE(kept.starts_with(setup.keptFolder + "/catdoor-paper-")) << kept;
  EXPECT_EQ(pdfPageLines(kept),
            (std::vector<std::vector<std::string>>{{"THE CAT IS OUT AT 10:15:31", "THE CAT IS IN AT 10:15:40"}}));
  // The printer meets it as a fault at its next character.
  EXPECT_EQ(port->send('T'), PortStatus{.ioError = true});
  EXPECT_EQ(queue(), "queue paper: the queue refuses jobs (out of toner)");
  port.reset();
  EXPECT_TRUE(server->jobs().empty());
}

}  // namespace
}  // namespace homeport
