// The start picture of the panel and its readouts, on a headless machine.
#include <gtest/gtest.h>

#include "panel_fixture.h"

namespace homeport {
namespace {

struct Panel : testing::PanelFixture {
  Screen& screen = machine.screen();
};

TEST(HomePanelStartUp, DrawsFivePanelsInRedOnBlue) {
  Panel p;
  p.panel.startUp();
  EXPECT_EQ(p.screen.mode(), ScreenMode::medium);
  EXPECT_EQ(p.screen.colourOf(0), adapterColour(1));  // blue
  EXPECT_EQ(p.screen.colourOf(2), adapterColour(4));  // red
  // Corners of each panel are red; the pixel just outside is the background.
  struct Corner {
    int x, y;
    std::uint8_t colour;
  };
  const Corner corners[] = {
      {1, 1, 2},     {180, 25, 2},  {181, 25, 0},  {0, 0, 0},     {1, 28, 2},    {180, 63, 2},
      {1, 26, 0},    {1, 66, 2},    {180, 130, 2}, {1, 133, 2},   {180, 190, 2}, {1, 191, 0},
      {188, 132, 2}, {318, 190, 2}, {319, 190, 0}, {187, 150, 0},
  };
  for (const Corner& c : corners) EXPECT_EQ(p.screen.pixel(c.x, c.y), c.colour) << c.x << "," << c.y;
}

TEST(HomePanelStartUp, PrintsTheLabelsAtTheirCells) {
  Panel p;
  p.panel.startUp();
  struct Expect {
    int row, column;
    std::string text;
  };
  const Expect labels[] = {
      {2, 2, "ATTIC"},   {2, 10, "FAN"},     {2, 17, "VENT"},   {5, 5, "UPSTAIR"},  {7, 5, "AIR"},
      {14, 5, "AIR"},    {10, 2, "LIVING"},  {18, 13, "FIRE"},  {20, 18, "ALARM"},  {20, 35, "ALARM"},
      {16, 18, "ALARM"}, {22, 28, "AUTO"},   {2, 27, "INSIDE"}, {6, 27, "OUTSIDE"}, {10, 27, "DAYLIGHT(IN"},
      {14, 28, "TIME"},  {22, 17, "GARAGE"}, {23, 19, "DOOR"},
  };
  for (const Expect& e : labels) {
    EXPECT_EQ(p.row(e.row).substr(static_cast<std::size_t>(e.column - 1), e.text.size()), e.text) << "row " << e.row;
  }
  // Text on a panel shows colour 0 around its letters: the panel is cut away there.
  EXPECT_EQ(p.screen.pixel(8, 8), 0);  // the cell of "A" of "ATTIC", top-left pixel
  // No text below row 23: row 24 holds only the bottom of the panels.
  EXPECT_EQ(p.row(24).find_first_not_of("# "), std::string::npos) << p.row(24);
  EXPECT_EQ(p.row(25), std::string(40, ' '));
}

TEST(HomePanelReadouts, ShowWhatThePreviousPassSampled) {
  Panel p;
  p.panel.startUp();
  p.panel.showReadouts();
  EXPECT_EQ(p.row(4).substr(29, 6), " 0   F");
  EXPECT_EQ(p.row(8).substr(29, 7), "-25   F");
  EXPECT_EQ(p.row(12).substr(29, 5), " 0  %");
  p.machine.setAxis(0, 72);
  p.machine.setAxis(1, 30);
  p.panel.readInputs();
  p.panel.showReadouts();
  EXPECT_EQ(p.row(4).substr(29, 7), " 72   F");
  EXPECT_EQ(p.row(8).substr(29, 7), " 47   F");
  EXPECT_EQ(p.row(12).substr(29, 6), " 30  %");
  // A shorter reading leaves the end of the longer one: 100 then 99 keeps an F.
  p.machine.setAxis(0, 100);
  p.panel.readInputs();
  p.panel.showReadouts();
  p.machine.setAxis(0, 99);
  p.panel.readInputs();
  p.panel.showReadouts();
  EXPECT_EQ(p.row(4).substr(29, 8), " 99   FF");
}

}  // namespace
}  // namespace homeport
