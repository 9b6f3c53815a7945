/*
 * Turns the recorded change lists of axes and buttons into stacked plots over a chosen span that
 * ends now. plotsOf picks the sensors to plot, and leastHeight and draw both go by its list, so
 * the room asked for and the room used follow the same rule. draw lets its radio buttons set
 * spanMinutes_, shares out the height, and calls drawPlot for each plot and then drawTimeAxis. A
 * change is read as holding until the next one in its list, or until now if it is the last, so its
 * own time does not tell whether it touches the span.
 */
#include "history_plots.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "panel_style.h"

namespace homeport {

namespace {

// Whole seconds, cut rather than rounded; 125 s gives "2 min 05 s ago".
std::string secondsAgo(Time ago) {
  const auto s = static_cast<long long>(ago / kUnitsPerSecond);
  char text[32];
  if (s < 60) {
    std::snprintf(text, sizeof text, "%lld s ago", s);
  } else {
    std::snprintf(text, sizeof text, "%lld min %02lld s ago", s / 60, s % 60);
  }
  return text;
}

// A plot's height, in text lines, at its fullest and at its shortest.
constexpr float kAxisLines = 4.6F;
constexpr float kButtonLines = 2.4F;
constexpr float kLeastAxisLines = 2.4F;
constexpr float kLeastButtonLines = 1.6F;

// The time axis's marks: a step between them and every how many a label goes.
struct Marks {
  int stepSeconds;
  int labelEvery;
};
// One minute gets a mark every 10 s with each third labelled (now, 30 s, 60 s); 15 minutes get one
// every 60 s with each fifth labelled.
Marks marksFor(int spanMinutes) {
  if (spanMinutes <= 1) return {10, 3};
  if (spanMinutes <= 5) return {60, 1};
  return {60, 5};
}

std::string markLabel(int secondsAgo) {
  if (secondsAgo == 0) return "now";
  if (secondsAgo % 60 == 0) return "-" + std::to_string(secondsAgo / 60) + " min";
  return "-" + std::to_string(secondsAgo) + " s";
}

}  // namespace

std::vector<HistoryPlots::Plot> HistoryPlots::plotsOf(const Frame& frame) const {
  const Time start = frame.now - spanMinutes_ * 60 * kUnitsPerSecond;
  // A sensor the program names always has its plot; another one once it did something.
  const auto active = [&](const SensorHistory::Changes& changes, bool isButton) {
    for (std::size_t k = 0; k < changes.size(); ++k) {
      // With a span of 5 minutes, a change 8 minutes old counts if the next came 2 minutes ago,
      // but not if it came 6 minutes ago.
      const bool inSpan = k + 1 == changes.size() || changes[k + 1].at >= start;
      // A button's first sample is recorded even when it is up, so only a 1 counts as having done
      // something; for an axis any connected value does.
      if (inSpan && changes[k].value && (!isButton || *changes[k].value == 1)) return true;
    }
    return false;
  };
  std::vector<Plot> plots;
  for (int i = 0; i < 4; ++i) {
    if (!frame.wiring.axes[static_cast<std::size_t>(i)].empty() || active(frame.history.axis(i), false))
      plots.push_back({i, false});
  }
  for (int i = 0; i < 4; ++i) {
    if (!frame.wiring.buttons[static_cast<std::size_t>(i)].empty() || active(frame.history.button(i), true))
      plots.push_back({i, true});
  }
  return plots;
}

float HistoryPlots::leastHeight(const Frame& frame) const {
  const std::vector<Plot> plots = plotsOf(frame);
  if (plots.empty()) return 0;
  const float line = ImGui::GetTextLineHeight();
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  // Two framed rows (the header and the radio buttons) and one text row (the time axis). draw
  // subtracts the same rows from its height, so a row added there must be added here too. The
  // section is measured as if open, even when its header is closed.
  float height = ImGui::GetFrameHeightWithSpacing() * 2 + ImGui::GetTextLineHeightWithSpacing();
  for (const Plot& p : plots) height += line * (p.isButton ? kLeastButtonLines : kLeastAxisLines) + spacing;
  return height;
}

void HistoryPlots::draw(const Frame& frame, float height, Places& places) {
  const std::vector<Plot> plots = plotsOf(frame);
  if (plots.empty()) return;
  const bool open = ImGui::CollapsingHeader("History", ImGuiTreeNodeFlags_DefaultOpen);
  place(places, "section:history");
  if (!open) return;
  ImGui::TextUnformatted("the last");
  // The longest choice equals SensorHistory::kKept; a longer one would reach back to where changes
  // have been dropped.
  for (const int minutes : {1, 5, 15}) {
    ImGui::SameLine();
    const std::string name = std::to_string(minutes) + " min";
    // A click changes the span for the drawing below at once, while the list of plots, made above,
    // follows in the next frame.
    ImGui::RadioButton(name.c_str(), &spanMinutes_, minutes);
  }
  // What the plots may take: the height given, less the rows around them, shared out in
  // proportion to each plot's full height.
  const float line = ImGui::GetTextLineHeight();
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  float full = 0;
  float least = 0;
  for (const Plot& p : plots) {
    full += line * (p.isButton ? kButtonLines : kAxisLines);
    least += line * (p.isButton ? kLeastButtonLines : kLeastAxisLines);
  }
  const float room = height - ImGui::GetFrameHeightWithSpacing() * 2 - ImGui::GetTextLineHeightWithSpacing() -
                     spacing * static_cast<float>(plots.size());
  // One axis and one button are 7 lines in full and 4 at least: room for 5.6 lines gives a share
  // of 0.8, so 3.68 and 1.92 lines. The bounds hold for the sum of the plots, and with less room
  // than the least the section runs past its height.
  const float share = std::clamp(room, least, full) / full;
  for (const Plot& p : plots) drawPlot(frame, p, line * (p.isButton ? kButtonLines : kAxisLines) * share, places);
  drawTimeAxis(places);
}

// The marks' labels in a row under the plots, each centred on its mark, the ends kept
// inside the row.
void HistoryPlots::drawTimeAxis(Places& places) const {
  const ImVec2 size(ImGui::GetContentRegionAvail().x, ImGui::GetTextLineHeight());
  const ImVec2 p0 = ImGui::GetCursorScreenPos();
  ImGui::Dummy(size);
  place(places, "history.time");
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const Marks marks = marksFor(spanMinutes_);
  const int span = spanMinutes_ * 60;
  // From now back, a label that would run into the one after it in time is left out.
  float free = p0.x + size.x;
  const float gap = ImGui::CalcTextSize(" ").x;
  for (int ago = 0; ago <= span; ago += marks.stepSeconds) {
    if ((ago / marks.stepSeconds) % marks.labelEvery != 0) continue;
    const std::string label = markLabel(ago);
    const float w = ImGui::CalcTextSize(label.c_str()).x;
    // Now is at the right edge and the span's start at the left: 60 s ago in a span of 300 s lies
    // at 240/300, or 0.8 of the width.
    const float x = p0.x + size.x * static_cast<float>(span - ago) / static_cast<float>(span);
    const float left = std::clamp(x - w / 2, p0.x, p0.x + size.x - w);
    // The loop runs from right to left, and `free` is the left edge of the last label drawn less
    // one space, so the newer label wins.
    if (left + w > free) continue;
    draw->AddText(ImVec2(left, p0.y), kDim, label.c_str());
    free = left - gap;
  }
}

void HistoryPlots::drawPlot(const Frame& frame, const Plot& plot, float height, Places& places) const {
  const int index = plot.index;
  const bool isButton = plot.isButton;
  const Time now = frame.now;
  const auto k = static_cast<std::size_t>(index);
  const SensorHistory::Changes& changes = isButton ? frame.history.button(index) : frame.history.axis(index);
  const Time span = spanMinutes_ * 60 * kUnitsPerSecond;
  const Time start = now - span;
  const std::string_view unit = isButton ? std::string_view{} : frame.wiring.axisUnits[k];
  std::string name(isButton ? frame.wiring.buttons[k] : frame.wiring.axes[k]);
  const std::string generic = isButton ? kButtonNames[k] : "axis " + std::to_string(index);
  name = name.empty() ? generic : generic + " " + name;

  const float lineHeight = ImGui::GetTextLineHeight();
  const ImVec2 size(ImGui::GetContentRegionAvail().x, std::max(height, lineHeight + 6));
  const ImVec2 p0 = ImGui::GetCursorScreenPos();
  const ImVec2 p1(p0.x + size.x, p0.y + size.y);
  // This takes up the plot's room and catches the mouse; the rest is painted over it through the
  // draw list, later calls on top. The id uses the generic name, which differs for each sensor,
  // since the program may give two sensors the same name.
  ImGui::InvisibleButton(("##plot" + generic).c_str(), size);
  place(places, "history." + generic);
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(p0, p1, kPlotBg);

  // The range of what was seen in the span, opened up to at least a few steps.
  int low = 0;
  int high = 1;
  if (!isButton) {
    // Starting the wrong way round makes low > high mean that no value was seen in the span; the
    // full 0-255 is shown then.
    low = 255;
    high = 0;
    for (std::size_t c = 0; c < changes.size(); ++c) {
      const bool inSpan = c + 1 == changes.size() || changes[c + 1].at >= start;
      if (!inSpan || !changes[c].value) continue;
      low = std::min(low, *changes[c].value);
      high = std::max(high, *changes[c].value);
    }
    if (low > high) {
      low = 0;
      high = 255;
    }
    // A steady 100 becomes 96-104. Near the top, 254-255 first gives 250-255, and taking low from
    // high again makes it 247-255. The range is thus never zero, which yOf divides by.
    if (high - low < 8) {
      const int middle = (high + low) / 2;
      low = std::max(0, middle - 4);
      high = std::min(255, low + 8);
      low = high - 8;
    }
  }
  const float top = p0.y + lineHeight + 3;
  const float bottom = p1.y - 4;
  const auto xOf = [&](Time t) {
    // Times before the start are held at the left edge, so a value set earlier is drawn from there
    // on.
    return p0.x +
           static_cast<float>(static_cast<double>(std::max(t, start) - start) / static_cast<double>(span)) * size.x;
  };
  const auto yOf = [&](int v) {
    return bottom - static_cast<float>(v - low) / static_cast<float>(high - low) * (bottom - top);
  };
  // The time axis's marks, faint, behind the values.
  const Marks marks = marksFor(spanMinutes_);
  // The span's two ends get no line, being the plot's own edges.
  for (int ago = marks.stepSeconds; ago < spanMinutes_ * 60; ago += marks.stepSeconds) {
    const float x = xOf(now - ago * kUnitsPerSecond);
    draw->AddLine(ImVec2(x, p0.y), ImVec2(x, p1.y), (ago / marks.stepSeconds) % marks.labelEvery == 0 ? kTick : kFaint);
  }
  const float thick = static_cast<float>(frame.scale) * 1.5F;
  for (std::size_t c = 0; c < changes.size(); ++c) {
    const Time until = c + 1 < changes.size() ? changes[c + 1].at : now;
    // Leaving out an entry without a value is what makes the gap in an axis's line.
    if (until < start || !changes[c].value) continue;
    const int v = *changes[c].value;
    const float x0 = xOf(changes[c].at);
    // At least one pixel wide, so that a short press still shows: at 900 pixels for 15 minutes,
    // 200 ms would be only 0.2 pixels.
    const float x1 = std::max(xOf(until), x0 + 1);
    if (isButton) {
      if (v == 1) draw->AddRectFilled(ImVec2(x0, top), ImVec2(x1, bottom), kLit);
      continue;
    }
    draw->AddLine(ImVec2(x0, yOf(v)), ImVec2(x1, yOf(v)), kLine, thick);
    // The upright stroke to the next value is drawn only when there is one; an axis that was
    // disconnected just ends.
    if (c + 1 < changes.size() && changes[c + 1].value) {
      draw->AddLine(ImVec2(x1, yOf(v)), ImVec2(x1, yOf(*changes[c + 1].value)), kLine, thick);
    }
  }

  // The printed lines as marks along the foot; the mouse near one shows its text.
  const float mouseX = ImGui::GetIO().MousePos.x;
  std::vector<const PrintedLine*> near;
  for (const PrintedLine& line : frame.paper.lines()) {
    if (line.at < start) continue;
    const float x = xOf(line.at);
    const float h = 3.0F * static_cast<float>(frame.scale);
    draw->AddTriangleFilled(ImVec2(x, p1.y - 2 * h), ImVec2(x - h, p1.y), ImVec2(x + h, p1.y), kMark);
    if (hovered && std::abs(x - mouseX) <= 4.0F * static_cast<float>(frame.scale)) near.push_back(&line);
  }

  std::string title = name + "  ";
  // The last entry is the present state however old it is, as entries are added only when the
  // value differs.
  if (changes.empty() || !changes.back().value) {
    title += isButton ? "up" : "not connected";
  } else if (isButton) {
    title += *changes.back().value == 1 ? "down" : "up";
  } else {
    title += valueText(*changes.back().value, unit);
  }
  draw->AddText(ImVec2(p0.x + 4, p0.y + 2), ImGui::GetColorU32(ImGuiCol_Text), title.c_str());
  if (!isButton) {
    const std::string range = std::to_string(low) + "-" + std::to_string(high);
    const float w = ImGui::CalcTextSize(range.c_str()).x;
    draw->AddText(ImVec2(p1.x - w - 4, p0.y + 2), kDim, range.c_str());
  }

  if (hovered) {
    // The reverse of xOf: the mouse's place across the plot back to a time.
    const Time at = start + static_cast<Time>(static_cast<double>(mouseX - p0.x) / static_cast<double>(size.x) *
                                              static_cast<double>(span));
    std::string tip = secondsAgo(now - at) + ": ";
    const SensorChange* seen = nullptr;
    for (const SensorChange& c : changes) {
      // Entries are in order of time, so the last one that passes is what held at that moment,
      // even if it was set before the span.
      if (c.at <= at) seen = &c;
    }
    if (seen == nullptr || !seen->value) {
      tip += isButton ? "up" : "not connected";
    } else {
      tip += isButton ? (*seen->value == 1 ? "down" : "up") : valueText(*seen->value, unit);
    }
    for (const PrintedLine* line : near) tip += "\nprinted: " + line->text;
    // Printed text may hold a percent sign, so it goes in as an argument and not as the format.
    ImGui::SetTooltip("%s", tip.c_str());
  }
}

}  // namespace homeport
