// history_plots: the panel's History section: a plot for each sensor over the last
// 1, 5 or 15 minutes, with the printed lines as marks on the time axis (in homepanel:
// which appliances came on when).
//
// Implemented features:
//   [x] the span chosen with three radio buttons, 5 minutes at start
//   [x] a plot for each axis and button the program names, and for any other once it
//       did something in the span
//   [x] an axis as a line over the range it covered (at least 8 steps), a gap where
//       nothing was connected; a button as bars while it was down
//   [x] the sensor's name, its value now and, for an axis, the range shown
//   [x] the mouse over a plot: the value at that time and the lines printed near it
//   [x] a time axis under the plots, its minutes marked (every 10 s over the last
//       minute), and the marks as faint lines through the plots
//   [x] the plots share the height they are given, from a short strip to their full
//       height, so that the whole panel fits its window without scrolling
//   [x] no section at all where the program names no sensor and none did anything
#pragma once

#include <vector>

#include "history.h"
#include "program.h"
#include "timing.h"
#include "widget_places.h"

namespace homeport {

class HistoryPlots {
 public:
  // What the section needs to draw a frame.
  struct Frame {
    const SensorHistory& history;
    const PrinterPaper& paper;
    const Wiring& wiring;
    Time now;
    int scale;  // 1, or 2 on a tall screen
  };

  // The span the plots show, in minutes.
  int spanMinutes() const { return spanMinutes_; }
  // True when the section has a plot to show.
  bool any(const Frame& frame) const { return !plotsOf(frame).empty(); }
  // The height the section takes with its plots at their shortest, for the panel to
  // leave room for it; 0 when it has nothing to show.
  float leastHeight(const Frame& frame) const;
  // Draws the section, as its header leaves it open or closed, its plots sharing
  // `height` (at least the least height, at most their full height).
  void draw(const Frame& frame, float height, Places& places);

 private:
  struct Plot {
    int index;
    bool isButton;
  };
  std::vector<Plot> plotsOf(const Frame& frame) const;
  void drawPlot(const Frame& frame, const Plot& plot, float height, Places& places) const;
  void drawTimeAxis(Places& places) const;

  int spanMinutes_ = 5;
};

}  // namespace homeport
