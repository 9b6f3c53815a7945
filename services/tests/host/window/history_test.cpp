// The paper as the panel shows it: printed lines in rows of its width, and a long
// path with its front cut off.
#include "window/history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace homeport {
namespace {

// The blank a row breaks at is dropped and one before it stays: at 30 columns the break falls on
// the second blank after 11:46:57, so that row ends in the first.
TEST(Paper, ALineBreaksAfterASpaceWithinItsWidthElseAtTheColumn) {
  struct Case {
    std::string line;
    std::size_t columns;
    std::vector<std::string> rows;
  };
  // An empty line still takes one row, and a word wider than the paper is cut at the column.
  const std::vector<Case> cases{
      {"", 10, {""}},
      {"THE CAT IS OUT", 14, {"THE CAT IS OUT"}},
      {"ATTIC FAN ON AT 11:46:57  ATTIC TEMP IS  92", 30, {"ATTIC FAN ON AT 11:46:57 ", "ATTIC TEMP IS  92"}},
      {"THE CAT IS OUT", 8, {"THE CAT", "IS OUT"}},
      {"ABCDEFGHIJKL", 5, {"ABCDE", "FGHIJ", "KL"}},
      {"AB CDEFGHIJKL", 5, {"AB", "CDEFG", "HIJKL"}},
      {std::string(80, 'X'), 46, {std::string(46, 'X'), std::string(34, 'X')}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paperRows(c.line, c.columns), c.rows) << c.line << " at " << c.columns;
    for (const std::string& row : paperRows(c.line, c.columns)) EXPECT_LE(row.size(), c.columns) << row;
  }
}

TEST(Paper, ALongPathKeepsItsEndFromAFolderOn) {
  struct Case {
    std::string path;
    std::size_t columns;
    std::string shown;
  };
  // The dots count towards the width: /state/homeport/printer.txt is 27 characters and fills 30
  // with them, while at 25 the cut moves to the next slash and gives 24.
  const std::vector<Case> cases{
      {"/tmp/p.txt", 20, "/tmp/p.txt"},
      {"/home/someone/.local/state/homeport/printer.txt", 30, ".../state/homeport/printer.txt"},
      {"/home/someone/.local/state/homeport/printer.txt", 25, ".../homeport/printer.txt"},
      {"/a/averyveryverylongfilename.txt", 12, "...ename.txt"},
      {"/a/b.txt", 2, ".."},
  };
  for (const Case& c : cases) {
    const std::string shown = pathShown(c.path, c.columns);
    EXPECT_EQ(shown, c.shown) << c.path << " in " << c.columns;
    // Holds even where the width is less than the three dots, which are then cut themselves.
    EXPECT_LE(shown.size(), c.columns);
  }
}

}  // namespace
}  // namespace homeport
