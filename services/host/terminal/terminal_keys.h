// terminal_keys: the bytes a terminal sends for keys, decoded into PC key texts.
// Printable bytes and UTF-8 characters of the adapter's code page are themselves;
// Enter, Tab, Backspace and the control codes keep their codes; the escape sequences
// of xterm-like terminals and of the Linux console give the function and cursor keys
// with their modifiers; Esc followed by a character is Alt with it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace homeport {

class TerminalKeyDecoder {
 public:
  // Bytes as they arrive; the keys they complete, in order. A key cut between two
  // reads waits for the rest.
  std::vector<std::string> feed(std::string_view bytes);

  // Nothing more has come for a while, so what waits is taken as it stands: a lone Esc
  // is the Esc key, Esc with "[" or "O" is Alt with that key, and the rest of a cut
  // sequence is dropped.
  std::vector<std::string> flush();

  // Bytes wait for the rest of a key; the host calls flush after a short pause.
  bool pending() const { return !buffer_.empty(); }

 private:
  std::vector<std::string> decode(bool final);
  std::string buffer_;
};

}  // namespace homeport
