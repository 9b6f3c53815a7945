// A test's own folder in the temp folder: made empty, named in every failure message
// while it lives, and at its end removed when the test has passed, or kept (and said
// so on standard error) when it failed, so that what the run left can be looked at.
// A machine that runs the tests every day then gathers nothing in its temp folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>

namespace homeport::testing {

class ScratchFolder {
 public:
  explicit ScratchFolder(std::filesystem::path path)
      : path_(std::move(path)), trace_(__FILE__, __LINE__, "the test's folder, kept if it fails: " + path_.string()) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    if (::testing::Test::HasFailure()) {
      std::cerr << "the failed test's folder is kept: " << path_.string() << "\n";
      return;
    }
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  ::testing::ScopedTrace trace_;
};

}  // namespace homeport::testing
