/*
 * Queues key texts in order of arrival and hands them out one per poll, with a pending break going
 * ahead of them. Apart from the queue, one table translates key names to such texts and back.
 */
#include "keyboard.h"

#include <array>
#include <utility>

namespace homeport {

bool Keyboard::type(std::string key) {
  // An empty text is refused as well, since poll returns one to say that no key waits.
  if (key.empty() || queue_.size() >= kTypeAhead) return false;
  queue_.push_back(std::move(key));
  return true;
}

std::string Keyboard::poll() {
  // The queue is left as it is, so keys typed before the break still come at later polls.
  if (breakFlag_) {
    breakFlag_ = false;
    return std::string(1, '\x03');
  }
  if (queue_.empty()) return {};
  std::string key = std::move(queue_.front());
  queue_.pop_front();
  return key;
}

namespace {

// Built from a list of characters, because a string made from a C literal would end at the leading
// 0.
std::string extended(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

struct NamedKey {
  std::string_view name;
  std::string text;
};

// Keys without a character code give 0 and their PC scan code.
const std::array<NamedKey, 25>& namedKeys() {
  static const std::array<NamedKey, 25> keys{{
      {"F1", extended(59)},   {"F2", extended(60)},   {"F3", extended(61)},    {"F4", extended(62)},
      {"F5", extended(63)},   {"F6", extended(64)},   {"F7", extended(65)},    {"F8", extended(66)},
      {"F9", extended(67)},   {"F10", extended(68)},  {"Enter", "\r"},         {"Esc", "\x1b"},
      {"Tab", "\t"},          {"Backspace", "\b"},    {"Space", " "},          {"Up", extended(72)},
      {"Down", extended(80)}, {"Left", extended(75)}, {"Right", extended(77)}, {"Home", extended(71)},
      {"End", extended(79)},  {"PgUp", extended(73)}, {"PgDn", extended(81)},  {"Ins", extended(82)},
      {"Del", extended(83)},
  }};
  return keys;
}

}  // namespace

std::optional<std::string> keyTextForName(std::string_view name) {
  for (const auto& k : namedKeys()) {
    if (k.name == name) return k.text;
  }
  // The space (32) is outside this range and goes by its name in the table.
  if (name.size() == 1 && static_cast<unsigned char>(name[0]) >= 33 && static_cast<unsigned char>(name[0]) <= 126) {
    return std::string(name);
  }
  return std::nullopt;
}

std::optional<std::string_view> keyNameForText(std::string_view text) {
  for (const auto& k : namedKeys()) {
    if (k.text == text) return k.name;
  }
  return std::nullopt;
}

}  // namespace homeport
