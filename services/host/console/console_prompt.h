// console_prompt: the one-line prompt of the machine console, as the terminal and the
// window show it. It takes the PC key texts of the keys typed while it is open and
// says when a line is done; what the line means is machine_console's business.
//
// Implemented features:
//   [x] printable characters at the cursor; Backspace, Del, Left, Right, Home, End;
//       Ctrl+U clears the line
//   [x] a history of the lines entered (Up and Down), the line being typed kept
//   [x] Enter hands over the line; Esc, Ctrl+C, the console key or Enter on an
//       empty line close the prompt
//   [x] a message (a fault, a file written) shown until the next key
//   [ ] characters outside printable ASCII are not taken: the grammar has none
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace homeport {

class ConsolePrompt {
 public:
  enum class Outcome { none, line, closed };

  // Opens the prompt with an empty line (the history stays).
  void open();
  void close();
  bool isOpen() const { return open_; }

  // One key typed while the prompt is open. For Outcome::line, takeLine() has the line.
  Outcome key(std::string_view keyText);
  std::string takeLine();

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }

  void setMessage(std::string message, bool fault);
  const std::string& message() const { return message_; }
  bool messageIsFault() const { return fault_; }

  // The text to show in `width` columns: the message, or "> " and the line scrolled so
  // that the cursor stays in view; `cursorColumn` gets the cursor's column, from 0.
  std::string shown(std::size_t width, std::size_t& cursorColumn) const;

  static constexpr std::size_t kHistoryLength = 100;
  static constexpr std::size_t kLongestLine = 1000;

 private:
  void recall(std::size_t index);

  bool open_ = false;
  std::string text_;
  std::size_t cursor_ = 0;
  std::vector<std::string> history_;
  std::size_t recalled_ = 0;  // history_.size(): the line being typed
  std::string draft_;         // the line being typed, while an older one is shown
  std::string done_;
  std::string message_;
  bool fault_ = false;
};

// The PC key text of the key that opens the console: Ctrl+], code 29.
inline constexpr std::string_view kConsoleKeyText{"\x1d", 1};

}  // namespace homeport
