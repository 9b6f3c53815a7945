// panel_style: the tool panel's colours, the adapter's own where the panel speaks of
// the machine, and the words its parts share: the buttons' names, a value with its
// unit.
//
// Implemented features:
//   [x] yellow for a button down, light cyan for a sensor's value, light magenta for
//       a printed line, as the adapter's palette has them
//   [x] the paper dark on light, like fanfold paper
#pragma once

#include <imgui.h>

#include <array>
#include <string>
#include <string_view>

namespace homeport {

inline constexpr std::array<const char*, 4> kButtonNames{"A1", "A2", "B1", "B2"};

inline constexpr ImU32 kLit = IM_COL32(0xff, 0xff, 0x55, 0xff);   // yellow: a button down
inline constexpr ImU32 kLine = IM_COL32(0x55, 0xff, 0xff, 0xff);  // light cyan: a sensor's value
inline constexpr ImU32 kMark = IM_COL32(0xff, 0x55, 0xff, 0xff);  // light magenta: a printed line
inline constexpr ImU32 kPlotBg = IM_COL32(0x14, 0x18, 0x20, 0xff);
inline constexpr ImU32 kDim = IM_COL32(0x80, 0x88, 0x98, 0xff);
inline constexpr ImU32 kTick = IM_COL32(0x3c, 0x44, 0x54, 0xff);   // a labelled mark of the time axis
inline constexpr ImU32 kFaint = IM_COL32(0x26, 0x2c, 0x38, 0xff);  // the marks between
inline const ImVec4 kWarn{1.0F, 0.85F, 0.33F, 1.0F};
inline const ImVec4 kPaper{0.96F, 0.94F, 0.86F, 1.0F};  // fanfold paper
inline const ImVec4 kInk{0.10F, 0.10F, 0.12F, 1.0F};

// "12 °F", "50 %", "128": a value with the unit of one step.
inline std::string valueText(int value, std::string_view unit) {
  std::string text = std::to_string(value);
  if (!unit.empty()) text += " " + std::string(unit);
  return text;
}

}  // namespace homeport
