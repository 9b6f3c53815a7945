/*
 * Builds one line of text from a list of functions that read the machine, and shrinks it to a
 * given width. The constructor lists the program, the captioned sensors and buttons and the
 * printer; addField() appends to the same list, while the key hints stay in a list of their own so
 * that they come last. text() calls the functions anew each time, so it keeps no state between
 * calls.
 */
#include "status_line.h"

#include <algorithm>

#include "console/machine_console.h"
#include "events/grammar.h"

namespace homeport {

StatusLine::StatusLine(std::string_view program, const Wiring& wiring) {
  // The program's name gives way before the readings on a narrow line.
  fields_.push_back({[name = std::string(program)](Machine&) { return name; }, Need::middle, {}, false});
  for (int axis = 0; axis < 4; ++axis) {
    const auto caption = std::string(wiring.axes[static_cast<std::size_t>(axis)]);
    if (caption.empty()) continue;
    const auto unit = std::string(wiring.axisUnits[static_cast<std::size_t>(axis)]);
    const auto value = [axis](Machine& m) {
      const std::optional<int> v = m.gamePort().sensor(axis);
      return v ? std::to_string(*v) : std::string("none");
    };
    // In short the readings lead the line and are the last to go.
    fields_.push_back({[caption, value](Machine& m) { return caption + " " + value(m); }, Need::middle,
                       [unit, axis, value](Machine& m) {
                         // With a unit the value stands alone, as "91°F"; without one, or with no
                         // sensor, a bare value would say nothing, so the axis number goes before
                         // it, as in "axis 2 none".
                         const std::string v = value(m);
                         if (unit.empty() || v == "none") return "axis " + std::to_string(axis) + " " + v;
                         return v + unit;
                       },
                       true});
  }
  for (const Button b : {Button::a1, Button::a2, Button::b1, Button::b2}) {
    const auto caption = std::string(wiring.buttons[static_cast<std::size_t>(b)]);
    if (caption.empty()) continue;
    const auto state = [b](Machine& m) { return std::string(m.gamePort().buttonDown(b) ? " down" : " up"); };
    addField([caption, state](Machine& m) { return caption + state(m); }, Need::low,
             [name = std::string(buttonName(b)), state](Machine& m) { return name + state(m); });
  }
  addField(
      [](Machine& m) {
        return m.printer().hasPort() ? "printer " + std::string(printerStateName(m.printerState()))
                                     : std::string("no printer");
      },
      Need::middle);
  keys_.push_back({[](Machine&) { return std::string(kConsoleKeyName) + " console"; }, Need::high, {}, false});
  keys_.push_back({[](Machine&) { return std::string("Q quits"); }, Need::high, {}, false});
}

void StatusLine::addField(Field field, Need need, Field brief) {
  fields_.push_back({std::move(field), need, std::move(brief), false});
}

namespace {

// Columns on the terminal: UTF-8 continuation bytes take none.
std::size_t columnsOf(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
  return n;
}

}  // namespace

std::string StatusLine::text(Machine& machine, std::size_t width) const {
  struct Shown {
    const Entry* entry;
    std::string text;
    bool brief = false;
  };
  std::vector<Shown> shown;
  for (const Entry& entry : fields_) {
    // The empty texts go before joining, so that no separator is left around them.
    if (std::string t = entry.field(machine); !t.empty()) shown.push_back({&entry, std::move(t)});
  }
  for (const Entry& key : keys_) shown.push_back({&key, key.field(machine)});
  auto joined = [&shown] {
    std::string out;
    for (const Shown& s : shown) out += (out.empty() ? "" : " | ") + s.text;
    return out;
  };
  std::string out = joined();
  // The rightmost of the least needed give way first: in short, then not at all.
  for (const bool dropping : {false, true}) {
    for (const Need need : {Need::low, Need::middle}) {
      // Walks from the right and measures again before each step, so it stops as soon as the line
      // fits. Erasing at i leaves the lower indexes valid. Entries of Need::high match neither
      // round and stay.
      for (std::size_t i = shown.size(); i-- > 0 && columnsOf(out) > width;) {
        const Entry& entry = *shown[i].entry;
        if (entry.need != need) continue;
        if (dropping) {
          shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (entry.brief) {
          // An entry without a short form keeps its full text in this pass and can only be dropped
          // in the next.
          shown[i].text = entry.brief(machine);
          shown[i].brief = true;
        }
        out = joined();
      }
    }
    const bool readingsShort =
        std::any_of(shown.begin(), shown.end(), [](const Shown& s) { return s.brief && s.entry->leads; });
    // Done between the two passes: with the readings moved to the front, the dropping pass, which
    // starts at the right, reaches the printer and the program before them.
    if (!dropping && readingsShort) {
      // All of them, so that the line reads alike.
      for (Shown& s : shown) {
        if (s.entry->leads && !s.brief) {
          // Called without a test, so an entry with leads set must have a short form; the
          // constructor sets leads only on the axes, which have one.
          s.text = s.entry->brief(machine);
          s.brief = true;
        }
      }
      // The short readings first: "91°F | 24% | homepanel | ...".
      std::stable_partition(shown.begin(), shown.end(), [](const Shown& s) { return s.entry->leads; });
      out = joined();
    }
  }
  // Even the program and the key too long: cut, between characters.
  std::size_t columns = 0;
  // Only the first byte of a character is counted. For "91°F" and width 3, the F is the fourth
  // character, so the cut falls before it at byte 4 and both bytes of the degree sign stay.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if ((static_cast<unsigned char>(out[i]) & 0xC0U) != 0x80U && columns++ == width) return out.substr(0, i);
  }
  return out;
}

}  // namespace homeport
