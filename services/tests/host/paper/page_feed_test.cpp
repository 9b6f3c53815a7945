// The printer's bytes made lines and pages, and the minute of quiet after which a
// part-page goes out.
#include "paper/page_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace homeport {
namespace {

struct Fed {
  std::vector<PageLines> pages;  // the pages that ended
  PageLines part;
};

Fed feed(const std::string& bytes) {
  PageFeed f;
  Fed out;
  for (const char c : bytes) {
    if (f.take(static_cast<std::uint8_t>(c))) out.pages.push_back(f.takePage());
  }
  out.part = f.part();
  return out;
}

std::string lines(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "LINE " + std::to_string(i) + "\r\n";
  return out;
}

TEST(PageFeed, LinesEndAtTheLineFeedAndPagesAtSixtySixLinesOrAFormFeed) {
  {
    const Fed f = feed(lines(65));
    EXPECT_TRUE(f.pages.empty());
    ASSERT_EQ(f.part.size(), 65U);
    EXPECT_EQ(f.part[64], "LINE 64");  // the carriage return leaves no mark
  }
  {
    const Fed f = feed(lines(67) + "HALF");
    ASSERT_EQ(f.pages.size(), 1U);
    EXPECT_EQ(f.pages[0].size(), 66U);
    EXPECT_EQ(f.pages[0][65], "LINE 65");
    EXPECT_EQ(f.part, (PageLines{"LINE 66", "HALF"}));
  }
  {
    // An empty line is a line of the page; a form feed ends the page early, and on an
    // empty page it makes no blank page.
    const Fed f = feed("A\r\n\r\nB\f\fC\x07\x1b\r\n");
    ASSERT_EQ(f.pages.size(), 1U);
    EXPECT_EQ(f.pages[0], (PageLines{"A", "", "B"}));
    EXPECT_EQ(f.part, (PageLines{"C"}));  // other control characters leave no mark
  }
}

TEST(PageFeed, APartPageGoesOutOnceAfterAMinuteOfTheProgramsTimeWithNothingPrinted) {
  PageFeed f;
  EXPECT_FALSE(f.idleMinuteAt(0));  // nothing printed: nothing to close
  f.take('A');
  EXPECT_FALSE(f.idleMinuteAt(5 * kUnitsPerSecond));  // the last byte seen at 5 s
  EXPECT_FALSE(f.idleMinuteAt(64 * kUnitsPerSecond));
  EXPECT_TRUE(f.idleMinuteAt(65 * kUnitsPerSecond));
  EXPECT_FALSE(f.idleMinuteAt(200 * kUnitsPerSecond));  // once for this part-page
  // More printed: a new minute from then on.
  f.take('B');
  EXPECT_FALSE(f.idleMinuteAt(201 * kUnitsPerSecond));
  EXPECT_FALSE(f.idleMinuteAt(260 * kUnitsPerSecond));
  EXPECT_TRUE(f.idleMinuteAt(261 * kUnitsPerSecond));
  EXPECT_EQ(f.part(), (PageLines{"AB"}));
}

}  // namespace
}  // namespace homeport
