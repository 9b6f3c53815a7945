// page_feed: the printer's bytes made lines and pages, as continuous paper takes them,
// and the minute with nothing printed after which a part-page goes out.
//
// Implemented features:
//   [x] a line feed ends the line (the carriage return before it moves nothing on the
//       page); 66 lines end the page; a form feed ends it early
//   [x] other control characters leave no mark
//   [x] the idle minute on the program's clock, once for each part-page
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "paper.h"
#include "pdf_pages.h"
#include "timing.h"

namespace homeport {

class PageFeed {
 public:
  // A part-page goes out once nothing has been printed for this long.
  static constexpr Time kIdle = 60 * kUnitsPerSecond;

  // One byte the printer took; true when it ended a page, which page() then holds.
  bool take(std::uint8_t byte) {
    printedSinceLook_ = true;
    if (byte == '\n') {
      page_.push_back(std::exchange(line_, {}));
      return page_.size() == static_cast<std::size_t>(kLinesAPage);
    }
    if (byte == '\f') {
      if (!line_.empty()) page_.push_back(std::exchange(line_, {}));
      return !page_.empty();
    }
    if (byte >= 32) line_.push_back(static_cast<char>(byte));
    return false;
  }

  // The page so far, with a line not yet ended as its last.
  PageLines part() const {
    PageLines lines = page_;
    if (!line_.empty()) lines.push_back(line_);
    return lines;
  }
  bool hasPart() const { return !page_.empty() || !line_.empty(); }
  // The page so far, and the paper moves on to a new one.
  PageLines takePage() {
    PageLines lines = part();
    page_.clear();
    line_.clear();
    return lines;
  }

  // The program's time at an input read: true once for a part-page that has waited a
  // minute since the last byte.
  bool idleMinuteAt(Time now) {
    if (printedSinceLook_) {
      printedSinceLook_ = false;
      lastPrinted_ = now;
      partOut_ = false;
      return false;
    }
    if (partOut_ || !hasPart() || now - lastPrinted_ < kIdle) return false;
    partOut_ = true;
    return true;
  }

 private:
  PageLines page_;
  std::string line_;
  bool printedSinceLook_ = false;
  bool partOut_ = false;
  Time lastPrinted_ = 0;
};

}  // namespace homeport
