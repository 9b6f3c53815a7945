/*
 * Builds topic names by joining text to one base, and reads incoming ones back by cutting the same
 * pieces off again. The levels that can be set are constants shared by both directions, so a
 * change there reaches the names, the filters and parseSet together. The parts are joined
 * unchecked, and the only state is the base, which no method here changes.
 */
#include "topics.h"

#include <cctype>

#include "events/grammar.h"

namespace homeport {

namespace {

constexpr std::string_view kSet = "/set";
constexpr std::string_view kAxisLevel = "axis/";
constexpr std::string_view kButtonLevel = "button/";
constexpr std::string_view kPrinterStateLevel = "printer/state";

}  // namespace

std::string snakeCase(std::string_view houseName) {
  std::string out;
  for (const char c : houseName) {
    const auto u = static_cast<unsigned char>(c);
    // Each capital gets its own underscore, except one at the very start: "CO2Level" becomes
    // "c_o2_level".
    if (std::isupper(u)) {
      if (!out.empty()) out += '_';
      out += static_cast<char>(std::tolower(u));
    } else {
      out += c;
    }
  }
  return out;
}

PanelTopics::PanelTopics(std::string_view prefix, std::string_view id)
    : base_(std::string(prefix) + "/" + std::string(id)) {}

PanelTopics PanelTopics::at(std::string base) { return PanelTopics(std::move(base)); }

bool PanelTopics::holds(std::string_view topic) const {
  // The base must be followed by the end or a '/', or the panel "homeport/attic" would claim
  // "homeport/attic2/status". The size is compared first, so that the index stays inside the
  // topic.
  return topic.starts_with(base_) && (topic.size() == base_.size() || topic[base_.size()] == '/');
}

std::string PanelTopics::under(std::string_view rest) const { return base_ + "/" + std::string(rest); }

std::string PanelTopics::status() const { return under("status"); }
std::string PanelTopics::axis(int axis) const { return under(std::string(kAxisLevel) + std::to_string(axis)); }
// `this->` is needed because the parameter hides the method of the same name.
std::string PanelTopics::button(Button button) const { return this->button(buttonName(button)); }
std::string PanelTopics::button(std::string_view name) const {
  return under(std::string(kButtonLevel) + std::string(name));
}
std::string PanelTopics::lamp(std::string_view level) const { return under("lamp/" + std::string(level)); }
std::string PanelTopics::phase() const { return under("phase"); }
std::string PanelTopics::minutesLeft() const { return under("phase/minutes_left"); }
std::string PanelTopics::printer() const { return under("printer"); }
std::string PanelTopics::printerState() const { return under(kPrinterStateLevel); }
std::string PanelTopics::shown(std::string_view level) const { return under(level); }
std::string PanelTopics::screen() const { return under("screen"); }

std::string PanelTopics::axisSet(int axis) const { return this->axis(axis) + std::string(kSet); }
std::string PanelTopics::buttonSet(Button button) const { return this->button(button) + std::string(kSet); }
std::string PanelTopics::printerStateSet() const { return printerState() + std::string(kSet); }
// '+' takes any one level, so "axis/7/set" matches as well; parseSet turns it away.
std::string PanelTopics::axisSetFilter() const { return under(std::string(kAxisLevel) + "+" + std::string(kSet)); }
std::string PanelTopics::buttonSetFilter() const { return under(std::string(kButtonLevel) + "+" + std::string(kSet)); }

std::optional<SetTopic> PanelTopics::parseSet(std::string_view topic) const {
  if (!topic.starts_with(base_)) return std::nullopt;
  std::string_view rest = topic.substr(base_.size());
  // The slash after the base and the one in "/set" must be two different bytes. For the base plus
  // "/set" alone, the length computed next would wrap below zero.
  if (rest.size() <= kSet.size() || rest.front() != '/' || !rest.ends_with(kSet)) return std::nullopt;
  // "/axis/2/set" has 11 bytes; less the first slash and the 4 of "/set", 6 remain: "axis/2".
  rest = rest.substr(1, rest.size() - 1 - kSet.size());
  if (rest == kPrinterStateLevel) return SetTopic{SetTopic::Kind::printerState};
  if (rest.starts_with(kAxisLevel)) {
    const std::string_view n = rest.substr(kAxisLevel.size());
    // Exactly one digit is taken, so "4", "02" and an empty level give nothing.
    if (n.size() == 1 && n[0] >= '0' && n[0] <= '3') return SetTopic{SetTopic::Kind::axis, n[0] - '0'};
    return std::nullopt;
  }
  if (rest.starts_with(kButtonLevel)) {
    // Whatever follows is taken for a button's name, so that a wrong one is told
    // to its sender rather than passed over in silence.
    if (const auto button = buttonNamed(rest.substr(kButtonLevel.size()))) {
      return SetTopic{SetTopic::Kind::button, 0, *button};
    }
    return SetTopic{SetTopic::Kind::unknownButton};
  }
  return std::nullopt;
}

std::string discoveryStatusTopic() { return std::string(kDiscoveryPrefix) + "/status"; }

std::string discoveryTopic(std::string_view component, std::string_view node, std::string_view object) {
  return std::string(kDiscoveryPrefix) + "/" + std::string(component) + "/" + std::string(node) + "/" +
         std::string(object) + "/config";
}

}  // namespace homeport
