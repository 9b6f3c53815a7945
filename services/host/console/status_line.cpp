#include "status_line.h"

#include "console/machine_console.h"
#include "headless/script.h"

namespace homeport {

StatusLine::StatusLine(std::string_view program, const Wiring& wiring) {
  fields_.push_back({[name = std::string(program)](Machine&) { return name; }, Need::high});
  for (int axis = 0; axis < 4; ++axis) {
    const auto caption = std::string(wiring.axes[static_cast<std::size_t>(axis)]);
    if (caption.empty()) continue;
    addField([caption, axis](Machine& m) {
      const std::optional<int> value = m.gamePort().sensor(axis);
      return caption + " " + (value ? std::to_string(*value) : std::string("none"));
    });
  }
  for (const Button b : {Button::a1, Button::a2, Button::b1, Button::b2}) {
    const auto caption = std::string(wiring.buttons[static_cast<std::size_t>(b)]);
    if (caption.empty()) continue;
    addField([caption, b](Machine& m) { return caption + (m.gamePort().buttonDown(b) ? " down" : " up"); });
  }
  addField(
      [](Machine& m) {
        return m.printer().hasPort() ? "printer " + std::string(printerStateName(m.printerState()))
                                     : std::string("no printer");
      },
      Need::middle);
  key_ = {[](Machine&) { return std::string(kConsoleKeyName) + " console"; }, Need::high};
}

void StatusLine::addField(Field field, Need need) { fields_.push_back({std::move(field), need}); }

std::string StatusLine::text(Machine& machine, std::size_t width) const {
  struct Shown {
    std::string text;
    Need need;
  };
  std::vector<Shown> shown;
  for (const Entry* entry = fields_.data(); entry != fields_.data() + fields_.size(); ++entry) {
    if (std::string t = entry->field(machine); !t.empty()) shown.push_back({std::move(t), entry->need});
  }
  shown.push_back({key_.field(machine), key_.need});
  constexpr std::string_view kBetween = " | ";
  auto joined = [&shown, kBetween] {
    std::string out;
    for (const Shown& s : shown) out += (out.empty() ? "" : std::string(kBetween)) + s.text;
    return out;
  };
  std::string out = joined();
  for (const Need need : {Need::low, Need::middle}) {
    // The rightmost of the least needed goes first.
    for (std::size_t i = shown.size(); i-- > 0 && out.size() > width;) {
      if (shown[i].need != need) continue;
      shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(i));
      out = joined();
    }
  }
  return out.substr(0, width);
}

}  // namespace homeport
