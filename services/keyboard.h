// Keyboard: the type-ahead queue and the break flag. Keys are texts of one character
// (its code) or two (0 and the scan code) as a key poll returns them.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace homeport {

class Keyboard {
 public:
  // The PC keyboard buffer holds 15 keys; a key typed into a full buffer is lost.
  static constexpr std::size_t kTypeAhead = 15;

  // A key arrives from the outside; false when the buffer was full and it was lost.
  bool type(std::string key);
  // Ctrl-Break: the next poll returns the text of code 3, once.
  void ctrlBreak() { breakFlag_ = true; }
  // One poll: the break text if a break is pending, else the oldest key, else "".
  std::string poll();
  std::size_t waiting() const { return queue_.size(); }

 private:
  std::deque<std::string> queue_;
  bool breakFlag_ = false;
};

// The text that a named key gives: "F1" … "F10", "Enter", "Esc", "Tab", "Backspace",
// "Space", "Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del",
// or a single printable character for itself. Nothing for an unknown name.
std::optional<std::string> keyTextForName(std::string_view name);
// The name of a named key from its text ("\r" is "Enter", 0 and 59 is "F1"), the
// inverse of keyTextForName; nothing for a text that no named key gives.
std::optional<std::string_view> keyNameForText(std::string_view text);

}  // namespace homeport
