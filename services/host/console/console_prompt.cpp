/*
 * Keeps a one-line editor's state and changes it key by key: the line and cursor, the history with
 * its recall position, a finished line and a message. key() edits the line or ends it; after
 * Outcome::line the caller fetches the text once with takeLine(), which moves it out. A message
 * takes the line's place in shown() until the next key() clears it.
 */
#include "console_prompt.h"

#include <algorithm>

#include "pc_keys.h"

namespace homeport {

namespace {

bool is(std::string_view keyText, PcKey key) { return pcKeyText(key, {}) == keyText; }

}  // namespace

void ConsolePrompt::open() {
  open_ = true;
  text_.clear();
  cursor_ = 0;
  recalled_ = history_.size();
  message_.clear();
}

void ConsolePrompt::close() {
  open_ = false;
  message_.clear();
}

ConsolePrompt::Outcome ConsolePrompt::key(std::string_view k) {
  message_.clear();
  if (is(k, PcKey::esc) || k == kBreakText || k == kConsoleKeyText) {
    close();
    return Outcome::closed;
  }
  if (is(k, PcKey::enter)) {
    if (text_.empty()) {
      close();
      return Outcome::closed;
    }
    // A line equal to the newest entry is not stored again. Past 100 entries the oldest goes, so
    // recalled_ is set from the size only after both steps.
    if (history_.empty() || history_.back() != text_) history_.push_back(text_);
    if (history_.size() > kHistoryLength) history_.erase(history_.begin());
    done_ = std::move(text_);
    text_.clear();
    cursor_ = 0;
    recalled_ = history_.size();
    return Outcome::line;
  }
  if (is(k, PcKey::backspace)) {
    if (cursor_ > 0) text_.erase(--cursor_, 1);
  } else if (is(k, PcKey::del)) {
    if (cursor_ < text_.size()) text_.erase(cursor_, 1);
  } else if (is(k, PcKey::left)) {
    if (cursor_ > 0) --cursor_;
  } else if (is(k, PcKey::right)) {
    if (cursor_ < text_.size()) ++cursor_;
  } else if (is(k, PcKey::home)) {
    cursor_ = 0;
  } else if (is(k, PcKey::end)) {
    cursor_ = text_.size();
  } else if (is(k, PcKey::up)) {
    if (recalled_ > 0) recall(recalled_ - 1);
  } else if (is(k, PcKey::down)) {
    if (recalled_ < history_.size()) recall(recalled_ + 1);
  } else if (k == "\x15") {  // Ctrl+U
    text_.clear();
    cursor_ = 0;
  } else if (k.size() == 1 && k[0] >= ' ' && k[0] < 0x7F && text_.size() < kLongestLine) {
    text_.insert(cursor_++, 1, k[0]);
  }
  return Outcome::none;
}

void ConsolePrompt::recall(std::size_t index) {
  // Saved only on leaving the line being typed; otherwise a second Up would overwrite the draft
  // with a history entry. Edits to a recalled entry change text_ alone, not the history.
  if (recalled_ == history_.size()) draft_ = text_;
  recalled_ = index;
  text_ = recalled_ == history_.size() ? draft_ : history_[recalled_];
  cursor_ = text_.size();
}

std::string ConsolePrompt::takeLine() { return std::move(done_); }

void ConsolePrompt::setMessage(std::string message, bool fault) {
  message_ = std::move(message);
  fault_ = fault;
}

std::string ConsolePrompt::shown(std::size_t width, std::size_t& cursorColumn) const {
  const std::string lead = "> ";
  if (!message_.empty()) {
    cursorColumn = std::min(width, lead.size() + message_.size());
    return (lead + message_).substr(0, width);
  }
  const std::size_t room = width > lead.size() + 1 ? width - lead.size() - 1 : 1;
  // With width 10, room is 7: a cursor at 12 gives first 5 and column 2 + 12 - 5 = 9, the last
  // one.
  const std::size_t first = cursor_ > room ? cursor_ - room : 0;
  cursorColumn = lead.size() + cursor_ - first;
  return (lead + text_.substr(first)).substr(0, width);
}

}  // namespace homeport
