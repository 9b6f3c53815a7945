// The console's prompt: its line editing, its history and the keys that close it.
#include "console/console_prompt.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "pc_keys.h"

namespace homeport {
namespace {

std::string key(PcKey k) { return *pcKeyText(k, {}); }

// Keys in, the prompt's line and outcome out.
TEST(ConsolePrompt, EditsALineKeepsAHistoryAndCloses) {
  ConsolePrompt prompt;
  prompt.open();
  auto type = [&prompt](std::string_view text) {
    for (const char c : text) EXPECT_EQ(prompt.key(std::string(1, c)), ConsolePrompt::Outcome::none);
  };
  type("axis 0 27");
  prompt.key(key(PcKey::left));
  prompt.key(key(PcKey::backspace));  // the 2
  type("9");
  prompt.key(key(PcKey::end));
  type("0");
  EXPECT_EQ(prompt.text(), "axis 0 970");
  prompt.key(key(PcKey::home));
  prompt.key(key(PcKey::del));
  EXPECT_EQ(prompt.text(), "xis 0 970");
  prompt.key("\x15");  // Ctrl+U
  type("axis 0 91");
  ASSERT_EQ(prompt.key(key(PcKey::enter)), ConsolePrompt::Outcome::line);
  EXPECT_EQ(prompt.takeLine(), "axis 0 91");
  EXPECT_EQ(prompt.text(), "");
  type("show");
  ASSERT_EQ(prompt.key(key(PcKey::enter)), ConsolePrompt::Outcome::line);
  prompt.takeLine();

  // Up goes back through the lines entered; Down comes back to the one being typed.
  type("ax");
  prompt.key(key(PcKey::up));
  EXPECT_EQ(prompt.text(), "show");
  prompt.key(key(PcKey::up));
  EXPECT_EQ(prompt.text(), "axis 0 91");
  prompt.key(key(PcKey::up));  // nothing older
  EXPECT_EQ(prompt.text(), "axis 0 91");
  prompt.key(key(PcKey::down));
  prompt.key(key(PcKey::down));
  EXPECT_EQ(prompt.text(), "ax");

  // A message stands on the line until the next key.
  prompt.setMessage("axis number must be 0 to 3, not '4'", true);
  std::size_t cursor = 0;
  EXPECT_EQ(prompt.shown(40, cursor), "> axis number must be 0 to 3, not '4'");
  prompt.key("x");
  EXPECT_EQ(prompt.shown(40, cursor), "> axx");
  EXPECT_EQ(cursor, 5U);
  // A long line scrolls so that the cursor stays in view.
  type(std::string(60, 'y'));
  EXPECT_EQ(prompt.shown(20, cursor), "> " + std::string(17, 'y'));
  EXPECT_EQ(cursor, 19U);

  // Enter on an empty line, Esc, Ctrl+C and the console key all close it.
  for (const std::string& closing :
       {std::string(), key(PcKey::esc), std::string(kBreakText), std::string(kConsoleKeyText)}) {
    prompt.open();
    EXPECT_EQ(prompt.text(), "");
    EXPECT_EQ(prompt.key(closing.empty() ? key(PcKey::enter) : closing), ConsolePrompt::Outcome::closed);
    EXPECT_FALSE(prompt.isOpen());
  }
  // Keys the grammar has no use for are not taken.
  prompt.open();
  prompt.key(key(PcKey::f1));
  prompt.key("\xe9");
  EXPECT_EQ(prompt.text(), "");
}

}  // namespace
}  // namespace homeport
