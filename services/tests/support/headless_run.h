// A program run headless as a user runs it: a script in; the exit status, the
// standard error, the printer file and the dumps out. "@" in a script stands for
// the run's own folder, so that its dumps land beside its printer file.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "scratch_folder.h"

namespace homeport::testing {

class HeadlessRun {
 public:
  HeadlessRun(std::string program, const std::string& name)
      : program_(std::move(program)),
        dir(std::filesystem::temp_directory_path() / ("homeport-" + name + "-" + std::to_string(::getpid()))) {
    // The process id keeps two checkouts' test runs on one machine apart.
  }
  HeadlessRun(const HeadlessRun&) = delete;
  HeadlessRun& operator=(const HeadlessRun&) = delete;

  // Runs the script with the printer going to printer.txt; returns the exit status.
  int run(std::string script, const std::string& extraOptions = "") {
    return start("--headless", script, extraOptions);
  }

  // The same, live on the system clock in SDL's window without a display (its dummy
  // video and sound drivers): the script's times are real seconds.
  int runLive(std::string script, const std::string& extraOptions = "") {
    return start("--window", script, extraOptions, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ");
  }

 private:
  int start(const std::string& mode, std::string script, const std::string& extraOptions,
            const std::string& environment = "") {
    for (std::size_t at = script.find('@'); at != std::string::npos; at = script.find('@', at)) {
      script.replace(at, 1, dir.string() + "/");
    }
    std::ofstream(dir / "script.txt") << script;
    // The printer goes to printer.txt unless the test chose another destination.
    const std::string printer = extraOptions.find("--printer") == std::string::npos
                                    ? " --printer " + (dir / "printer.txt").string()
                                    : std::string();
    const std::string cmd = environment + program_ + " " + mode + " --script " + (dir / "script.txt").string() +
                            printer + " " + extraOptions + " 2>" + (dir / "stderr.txt").string() + " </dev/null";
    const int raw = std::system(cmd.c_str());
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    errors = read("stderr.txt");
    return status;
  }

 public:
  std::string read(const std::string& file) const {
    std::ifstream in(dir / file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::vector<std::string> rows(const std::string& file) const {
    std::vector<std::string> out;
    std::istringstream in(read(file));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  std::string path(const std::string& file) const { return (dir / file).string(); }

 private:
  std::string program_;

 public:
  std::filesystem::path dir;

 private:
  ScratchFolder folder_{dir};

 public:
  int status = -1;
  std::string errors;
};

}  // namespace homeport::testing
