// dumps: the screen written to files, as a picture and as the text a person reads.
//
// Implemented features:
//   [x] the frame as an 8-bit RGB PNG at its own size (320 × 200, or 640 × 200 in
//       mode 2 and the text mode), one image pixel per screen pixel
//   [x] the same PNG's bytes in memory, for a host that sends the picture elsewhere
//   [x] the text grid, 25 lines each ending in "\n"
//   [x] any other picture (the suite's icon) as a PNG the same way
//   [x] a file that cannot be written is an error that names the file and the reason
//   [x] written beside its place and renamed into it: a dump is whole or absent, and
//       only a plain file is replaced
//   [x] a dump that replaces a file keeps its mode; a new one has the umask's
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "screen.h"

namespace homeport {

// A dump that could not be written; what() is "snapshot FILE: reason" or
// "screen FILE: reason".
class DumpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void writeSnapshot(const Screen& screen, const std::string& path);
// The bytes writeSnapshot writes, in memory; throws DumpError when the frame cannot
// be encoded.
std::string snapshotPng(const Screen& screen);
void writeScreenText(const Screen& screen, const std::string& path);

// A snapshot read back, for tools and tests that look at a run's pictures.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row by row
  Rgb at(int x, int y) const { return pixels.at(static_cast<std::size_t>(y * width + x)); }
};
// Throws DumpError when the file is not a PNG that can be read.
Picture readSnapshot(const std::string& path);
// Any picture as a PNG, as a snapshot is written; a failure is "picture FILE: reason".
void writePicture(const Picture& picture, const std::string& path);

}  // namespace homeport
