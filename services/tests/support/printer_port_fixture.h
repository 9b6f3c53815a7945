// For the tests of the printer's destinations: a fresh folder for each test, SIGPIPE
// ignored as the runner ignores it, the environment of the default file (XDG_STATE_HOME,
// HOME) put back afterwards, and what a file holds.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "scratch_folder.h"

namespace homeport::testing {

namespace fs = std::filesystem;

inline std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder per test, and the environment variables of the state directory put
// back afterwards.
struct PrinterPortTest : ::testing::Test {
  PrinterPortTest() {
    std::signal(SIGPIPE, SIG_IGN);  // as the runner does: a reader gone is a write error
    for (auto& [name, value] : saved) {
      if (const char* v = std::getenv(name)) value = v;
    }
  }
  ~PrinterPortTest() override {
    for (const auto& [name, value] : saved) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  static void setOrUnset(const char* name, const char* value) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }

  fs::path dir = fs::path(::testing::TempDir()) /
                 ("printer_port_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  ScratchFolder scratchFolder{dir};
  std::pair<const char*, std::optional<std::string>> saved[2] = {{"XDG_STATE_HOME", {}}, {"HOME", {}}};
};

}  // namespace homeport::testing
