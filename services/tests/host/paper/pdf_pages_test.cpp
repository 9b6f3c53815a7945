// Pages drawn as a PDF: the sheet of each paper, the bars and holes of fanfold, the
// text that stays text; and a file replaced in one step.
#include "paper/pdf_pages.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdf_reader.h"
#include "scratch_folder.h"

namespace homeport {
namespace {

namespace fs = std::filesystem;
using testing::outputOf;

struct PdfPages : ::testing::Test {
  testing::ScratchFolder folder{fs::temp_directory_path() /
                                ("homeport-pdf-pages-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name())};
  std::string path(const std::string& name) const { return (folder.path() / name).string(); }
};

// The colour of one pixel of the first page drawn at 10 pixels to the inch, at
// (x, y) in tenths of an inch.
struct Rgb {
  int r, g, b;
};
Rgb pixelAt(const std::string& pdf, int x, int y) {
  const std::string ppm = outputOf("pdftoppm -r 10 -f 1 -l 1 '" + pdf + "'");
  // "P6\nW H\n255\n" then the pixels.
  std::size_t at = 0;
  int width = 0;
  for (int field = 0; field < 4; ++field) {
    while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
    const std::size_t start = at;
    while (at < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
    if (field == 1) width = std::stoi(ppm.substr(start, at - start));
  }
  const std::size_t pixel = at + 1 + 3 * static_cast<std::size_t>(y * width + x);
  if (pixel + 2 >= ppm.size()) return {-1, -1, -1};
  const auto c = [&](std::size_t i) { return static_cast<unsigned char>(ppm[pixel + i]); };
  return {c(0), c(1), c(2)};
}

TEST_F(PdfPages, EachPaperHasItsSheetTheFormItsLinesAndTheTextStaysText) {
  std::vector<std::string> printed;
  for (int i = 0; i < 70; ++i)
    printed.push_back("LINE " + std::to_string(i) + "  AT  10:15:3" + std::to_string(i % 10));
  struct Case {
    const char* paper;
    const char* size;
    bool bars;
    int clear;  // tenths of an inch from the left: right of the text, on the sheet
  };
  for (const Case& c :
       {Case{"fanfold", "684 x 792 pts", true, 89}, Case{"plain", "684 x 792 pts", false, 89},
        Case{"a4", "595.276 x 841.89 pts (A4)", false, 81}, Case{"letter", "612 x 792 pts (letter)", false, 84}}) {
    SCOPED_TRACE(c.paper);
    const std::string file = path(std::string(c.paper) + ".pdf");
    std::string pdf, error;
    ASSERT_TRUE(drawPdf(pagesOf(printed), *paperNamed(c.paper), pdf, error)) << error;
    ASSERT_TRUE(replaceFile(file, pdf, error)) << error;
    EXPECT_EQ(testing::pdfPages(file), 2);
    EXPECT_EQ(testing::pdfInfo(file, "Page size"), c.size);
    const auto pages = testing::pdfPageLines(file);
    ASSERT_EQ(pages.size(), 2U);
    EXPECT_EQ(pages[0], testing::nonEmpty(printed, 0, 66));
    EXPECT_EQ(pages[1], testing::nonEmpty(printed, 66, 4));
    // Beside the text: in the first green bar (the top half inch), then in the white
    // between the bars.
    const Rgb bar = pixelAt(file, c.clear, 2), between = pixelAt(file, c.clear, 7);
    if (c.bars) {
      EXPECT_GT(bar.g, bar.r + 10) << "no green bar";
      EXPECT_GT(between.g, 240);
      EXPECT_EQ(between.r, between.g);
    } else {
      EXPECT_EQ(bar.r, bar.g) << "a bar on white paper";
      EXPECT_GT(bar.r, 240);
    }
  }
}

TEST_F(PdfPages, AFileIsReplacedInOneStepKeepingItsModeAndNothingIsLeftBeside) {
  const std::string file = path("kept.pdf");
  std::ofstream(file) << "old";
  ::chmod(file.c_str(), 0600);
  std::string error;
  ASSERT_TRUE(replaceFile(file, "new bytes", error)) << error;
  std::ifstream in(file);
  std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(now, "new bytes");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator{}), 1);
  // A folder that is not there: the reason, and nothing made.
  EXPECT_FALSE(replaceFile(path("gone/x.pdf"), "x", error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace homeport
