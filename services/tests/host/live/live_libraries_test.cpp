// The live hosts' libraries: a headless run binds none of them nor the desktop's
// libraries under them, a live run opens what it needs, and one that is missing, or
// that misses a library of its own, is told in a sentence that says what to install.
#include "live/live_libraries.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "scratch_folder.h"

namespace homeport {
namespace {

namespace fs = std::filesystem;

TEST(MissingLibraryText, NamesWhatNeedsItAndThePackageThatBringsIt) {
  struct Case {
    const char* error;  // dlopen's own words
    const char* says;
  };
  const std::string ours = "/usr/lib/homeport/homeport-sdl.so";
  const Case cases[] = {
      {"libSDL2-2.0.so.0: cannot open shared object file: No such file or directory",
       "the window needs libSDL2-2.0.so.0: apt install libsdl2-2.0-0"},
      {"libmosquitto.so.1: cannot open shared object file: No such file or directory",
       "the window needs libmosquitto.so.1: apt install libmosquitto1"},
      {"libfoo.so.7: cannot open shared object file: No such file or directory",
       "the window needs libfoo.so.7, which this machine does not have"},
      {"/usr/lib/homeport/homeport-sdl.so: cannot open shared object file: No such file or directory",
       "the window needs homeport's /usr/lib/homeport/homeport-sdl.so, which is missing: install homeport whole"},
      {"/usr/lib/homeport/homeport-sdl.so: undefined symbol: _ZN8homeport3FooEv",
       "the window cannot be had: /usr/lib/homeport/homeport-sdl.so: undefined symbol: _ZN8homeport3FooEv"},
  };
  for (const Case& c : cases) EXPECT_EQ(missingLibraryText("the window", ours, c.error), c.says) << c.error;
}

// A program run as a user runs it, with `environment` before it; its status and what
// it said on standard error.
struct Ran {
  int status = -1;
  std::string said;
};

class LiveLibraries : public ::testing::Test {
 protected:
  Ran run(const std::string& environment, const std::string& program, const std::string& options) {
    const fs::path errors = folder_.path() / "stderr.txt";
    const std::string cmd = environment + " " + program + " " + options + " 2>" + errors.string() + " </dev/null";
    const int raw = std::system(cmd.c_str());
    std::ifstream in(errors);
    std::stringstream s;
    s << in.rdbuf();
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, s.str()};
  }
  std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A homepanel day, its printer to the file `printer` in the test's folder, or to
  // `destination` as given.
  std::string day(const std::string& printer, const std::string& destination = "") {
    const fs::path script = path("day.txt");
    std::ofstream(script) << "clock 2026-06-01 06:00:00\nat 180 end\n";
    return "--headless --script " + script.string() + " --printer " +
           (destination.empty() ? path(printer).string() : destination);
  }
  // The shared objects the dynamic loader opened for a run, by file name.
  static std::set<std::string> libraries(const std::string& loaderSaid) {
    std::set<std::string> found;
    static const std::regex init(R"(calling init: (\S+))");
    for (std::sregex_iterator m(loaderSaid.begin(), loaderSaid.end(), init), end; m != end; ++m) {
      found.insert(fs::path((*m)[1].str()).filename().string());
    }
    return found;
  }
  fs::path path(const std::string& name) const { return folder_.path() / name; }
  static fs::path ourLibraries() { return fs::path(HOMEPANEL_BIN).parent_path() / "../lib/homeport"; }

 private:
  testing::ScratchFolder folder_{fs::temp_directory_path() / ("homeport-live-libraries-" + std::to_string(::getpid()))};
};

TEST_F(LiveLibraries, AHeadlessRunBindsOnlyLibpngAndTheRuntimeAndALiveOneOpensWhatItNeeds) {
  const Ran headless = run("LD_DEBUG=libs", HOMEPANEL_BIN, day("printer.txt"));
  ASSERT_EQ(headless.status, 0) << headless.said;
  const std::set<std::string> bound = libraries(headless.said);
  // The sanitizers' runtimes too, in a build made with them.
  const std::regex allowed(R"((ld-linux.*|libc|libm|libgcc_s|libstdc\+\+|libpng16|libz|libasan|libubsan)\.so.*)");
  EXPECT_GE(bound.size(), 3U) << "the loader's own lines were not read";
  for (const std::string& library : bound) EXPECT_TRUE(std::regex_match(library, allowed)) << library;

  // The same day joined to a broker that is not there: the bridge's library and
  // libmosquitto are opened, and the run goes on.
  const Ran bridged = run("LD_DEBUG=libs", HOMEPANEL_BIN, day("bridged.txt") + " --mqtt mqtt://127.0.0.1:1");
  ASSERT_EQ(bridged.status, 0) << bridged.said;
  const std::set<std::string> opened = libraries(bridged.said);
  EXPECT_TRUE(opened.count("homeport-mqtt.so")) << bridged.said.substr(0, 2000);
  EXPECT_TRUE(opened.count("libmosquitto.so.1"));
  EXPECT_FALSE(opened.count("libSDL2-2.0.so.0"));
  EXPECT_EQ(read(path("bridged.txt")), read(path("printer.txt")));

  // Its pages as a PDF: the paper's library and cairo.
  const Ran pages = run("LD_DEBUG=libs", HOMEPANEL_BIN, day("", "pdf:" + path("day.pdf").string()));
  ASSERT_EQ(pages.status, 0) << pages.said.substr(0, 2000);
  const std::set<std::string> drawn = libraries(pages.said);
  EXPECT_TRUE(drawn.count("homeport-paper.so"));
  EXPECT_TRUE(drawn.count("libcairo.so.2"));
  EXPECT_FALSE(drawn.count("libSDL2-2.0.so.0"));
}

TEST_F(LiveLibraries, WithoutThemHeadlessRunsStillWorkAndALiveRunSaysWhatToInstall) {
  const Ran before = run("", HOMEPANEL_BIN, day("before.txt"));
  ASSERT_EQ(before.status, 0) << before.said;
  fs::create_directories(path("none"));
  const std::string none = "HOMEPORT_LIBRARY_DIR=" + path("none").string();

  const Ran headless = run(none, HOMEPANEL_BIN, day("printer.txt"));
  EXPECT_EQ(headless.status, 0) << headless.said;
  EXPECT_EQ(read(path("printer.txt")), read(path("before.txt")));

  const Ran window = run(none + " SDL_VIDEODRIVER=dummy", HOMEPANEL_BIN, "--window --printer none");
  EXPECT_EQ(window.status, 2);
  EXPECT_NE(window.said.find("the window needs homeport's " + path("none").string() +
                             "/homeport-sdl.so, which is missing: install homeport whole"),
            std::string::npos)
      << window.said;
  const Ran bridge = run(none, HOMEPANEL_BIN, day("bridged.txt") + " --mqtt mqtt://127.0.0.1:1");
  EXPECT_EQ(bridge.status, 2);
  EXPECT_NE(bridge.said.find("the MQTT bridge needs homeport's "), std::string::npos) << bridge.said;
  EXPECT_FALSE(fs::exists(path("bridged.txt"))) << "a refused run made its printer file";

  // The window's library as it is on a machine that lacks a library of its own.
  fs::create_directories(path("lacking"));
  fs::copy_file(ourLibraries() / "homeport-sdl.so", path("lacking") / "homeport-sdl.so");
  const std::string patch = "patchelf --replace-needed libSDL2-2.0.so.0 libhomeport-absent.so.0 " +
                            (path("lacking") / "homeport-sdl.so").string();
  ASSERT_EQ(std::system(patch.c_str()), 0) << "patchelf is missing: scripts/install-deps --with-checks installs it";
  const Ran lacking = run("HOMEPORT_LIBRARY_DIR=" + path("lacking").string() + " SDL_VIDEODRIVER=dummy", HOMEPANEL_BIN,
                          "--window --printer none");
  EXPECT_EQ(lacking.status, 2);
  EXPECT_NE(lacking.said.find("the window needs libhomeport-absent.so.0, which this machine does not have"),
            std::string::npos)
      << lacking.said;
}

}  // namespace
}  // namespace homeport
