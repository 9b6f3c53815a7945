/*
 * Exercises the text form of scripted events in both directions: script lines, whole scripts,
 * files and single commands are parsed into times and event actions, and times, digests and
 * actions are written out and read back. Most tests run a table of cases through parseScript or
 * parseCommand and compare the result, or the ScriptError caught, with the expected one. The
 * round-trip tests feed the output of timeText and commandLines to the parser, so writer and
 * reader must change together. Tables of exact text pin the wording and spelling that a round trip
 * alone would let drift.
 */
#include "events/grammar.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "keyboard.h"

namespace homeport {
namespace {

// One script of a single line with the one event it must give; time is in clock units, not
// seconds.
struct GoodLine {
  const char* text;
  Time time;
  EventAction action;
};

// A key is a string of its own: one byte for a character, or a zero byte followed by a scan code,
// as F1 gives {0, 59}. A type line therefore yields one string per keystroke, so "ok\r" becomes
// three entries, and an empty quoted text yields an event with no keys rather than an error.
TEST(ScriptParse, EachEventLineGivesItsEvent) {
  const Time ms = kUnitsPerMilli;
  // A doubled backslash in these literals reaches the parser as one, so \\x01 tests the script's
  // own escape, while a single one, as in \t or the closing \r, puts the real byte into the line.
  const GoodLine cases[] = {
      {"at 0 axis 0 120", 0, event::SetAxis{0, 120}},
      {"at 1.5 axis 3 none", 1500 * ms, event::SetAxis{3, std::nullopt}},
      {"at 2 axis 1 255", 2000 * ms, event::SetAxis{1, 255}},
      {"at 2 button A1 down", 2000 * ms, event::SetButton{Button::a1, true}},
      {"at 2 button B2 up", 2000 * ms, event::SetButton{Button::b2, false}},
      {"at 2.5 button B1 tap", 2500 * ms, event::TapButton{Button::b1}},
      {"at 3 key q", 3000 * ms, event::TypeKeys{{"q"}}},
      {"at 3 key F1", 3000 * ms, event::TypeKeys{{std::string{'\0', 59}}}},
      {"at 3 key Enter", 3000 * ms, event::TypeKeys{{"\r"}}},
      // "#" would start a comment; quoted it is the key.
      {"at 3 key \"#\"", 3000 * ms, event::TypeKeys{{"#"}}},
      {"at 3 type \"a \\\"b\\\"\\\\\"", 3000 * ms, event::TypeKeys{{"a", " ", "\"", "b", "\"", "\\"}}},
      {"at 3 type \"ok\\r\"", 3000 * ms, event::TypeKeys{{"o", "k", "\r"}}},
      {"at 3 type \"1 # 2\"  # the comment starts here", 3000 * ms, event::TypeKeys{{"1", " ", "#", " ", "2"}}},
      {"at 3 type \"\"", 3000 * ms, event::TypeKeys{}},
      {"at 4 break", 4000 * ms, event::CtrlBreak{}},
      {"at 5 printer paper-out", 5000 * ms, event::SetPrinter{PrinterState::paperOut}},
      {"at 5 printer offline", 5000 * ms, event::SetPrinter{PrinterState::offline}},
      {"at 6 snapshot out.png", 6000 * ms, event::Snapshot{"out.png"}},
      {"at 6 snapshot \"my #1.png\"", 6000 * ms, event::Snapshot{"my #1.png"}},
      {"at 6 screen out.txt", 6000 * ms, event::ScreenText{"out.txt"}},
      {"\tat  7   end\t# blanks and tabs anywhere, a DOS line end\r", 7000 * ms, event::End{}},
      {"at 7 end 143", 7000 * ms, event::End{143}},
      // Any byte by its code: keys that no name or character gives.
      {"at 7 key \"\\x01\"", 7000 * ms, event::TypeKeys{{"\x01"}}},
      {"at 7 key \"\\x00\\x85\"", 7000 * ms, event::TypeKeys{{std::string{'\0', '\x85'}}}},
      {"at 7 type \"\\x82t\\xe9\"", 7000 * ms, event::TypeKeys{{"\x82", "t", "\xE9"}}},
      {"at 8 stall 0.3", 8000 * ms, event::Stall{300 * ms}},
      {"at 8 end 124", 8000 * ms, event::End{124}},
      {"at 9 clock 2027-03-28 03:00:01.25", 9000 * ms, event::SetClock{{2027, 3, 28, 3, 0, 1, 25}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Script s = parseScript(c.text);
    // The assertion guards the index below: with no event parsed, events[0] would read past the
    // end. It leaves the whole test, so the cases after a failing one do not run.
    ASSERT_EQ(s.events.size(), 1U);
    EXPECT_EQ(s.events[0].time, c.time);
    EXPECT_EQ(s.events[0].line, 1);
    EXPECT_TRUE(s.events[0].action == c.action);
  }
}

// Decimal seconds are turned into whole units by rounding to the nearest, not by cutting off:
// 0.0000005 s is 596.591 units and gives 597, while 0.0000000001 s is 0.1193 units and gives 0.
// The longest fraction here has ten decimals and the largest time is 100000000 seconds; the fault
// table below refuses eleven decimals and 100000001.
TEST(ScriptParse, TimesAreExactInClockUnits) {
  const struct {
    const char* text;
    Time time;
  } cases[] = {
      {"0.001", kUnitsPerMilli},
      {"12", 12 * kUnitsPerSecond},
      {".5", kUnitsPerSecond / 2},
      {"3.", 3 * kUnitsPerSecond},
      {"86400.123", 86400 * kUnitsPerSecond + 123 * kUnitsPerMilli},
      {"0.000000001", 1},   // 1.193182 units: the nearest whole one
      {"0.0000005", 597},   // 596.591 units
      {"0.0000000001", 0},  // 0.1193 units
      {"0.0000000005", 1},  // 0.597 units
      {"100000000", 100'000'000 * kUnitsPerSecond},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Script s = parseScript(std::string("at ") + c.text + " end");
    ASSERT_EQ(s.events.size(), 1U);
    EXPECT_EQ(s.events[0].time, c.time);
  }
}

// A recording writes each time as the fewest decimals that read back as exactly that
// time, whatever units it holds: whole milliseconds, sound ticks, anything at all.
TEST(ScriptParse, EveryTimeReadsBackAsItWasWritten) {
  EXPECT_EQ(timeText(0), "0");
  EXPECT_EQ(timeText(12 * kUnitsPerSecond), "12");
  EXPECT_EQ(timeText(kUnitsPerSecond / 2), "0.5");
  EXPECT_EQ(timeText(1234 * kUnitsPerMilli), "1.234");
  // One unit is about 0.84 ns, so nine decimals are needed: 0.000000001 s is 1.19 units and rounds
  // back to 1, while the nearest values with eight decimals are 0 and about 12 units.
  EXPECT_EQ(timeText(1), "0.000000001");
  // The seed must not be zero, because shifts and exclusive-ors of zero stay zero and every round
  // would then test time 0.
  std::uint64_t x = 88172645463325252ULL;  // xorshift: times of every kind, repeatably
  for (int i = 0; i < 200'000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The remainder keeps times below 100,000 seconds, well inside what parseTime accepts, and
    // small enough that the cast to Time cannot change the value.
    const Time t = static_cast<Time>(x % (100'000 * kUnitsPerSecond));
    // Dividing and multiplying back in whole numbers rounds down to a multiple, so each random
    // time is also tried as whole milliseconds and as whole sound ticks.
    for (const Time u : {t, t / kUnitsPerMilli * kUnitsPerMilli, t / kSoundTick * kSoundTick}) {
      const std::string text = timeText(u);
      ASSERT_EQ(parseTime(text), u) << text;
      // The difference counts the point together with the decimals, so 11 allows ten decimals, the
      // most the parser is shown to take. Without a point, find returns npos, the minimum becomes
      // the text's size and the difference is 0.
      ASSERT_LE(text.size() - std::min(text.size(), text.find('.')), 11U) << text;
    }
  }
}

// The header, the clock line and the digest are kept beside the events, not among them. The digest
// must survive digestText followed by parsing with all its fields equal, and its exact wording is
// pinned too, since a change made to writer and reader alike would still pass the round trip.
TEST(ScriptParse, ARecordingsHeaderAndDigestAreKept) {
  RunDigest d{std::string(64, 'c'), 412, "0123abcd", 57, "89abcdef", "00ff00ff", 3};
  const Script s = parseScript("recording catdoor 0.1 --printer none\nclock 2026-12-25 08:00:00.25\nat 1 key q\n" +
                               digestText(d) + "\n");
  ASSERT_TRUE(s.recording.has_value());
  EXPECT_EQ(s.recording->program, "catdoor");
  EXPECT_EQ(s.recording->version, "0.1");
  EXPECT_TRUE(s.recording->noPrinter);
  ASSERT_TRUE(s.digest.has_value());
  EXPECT_EQ(*s.digest, d);
  // The line number counts the recording, clock and event lines that come before the digest.
  EXPECT_EQ(s.digestLine, 4);
  EXPECT_EQ(digestText(d), "digest " + std::string(64, 'c') +
                               " printer 412 lines 0123abcd sound 57 parts 89abcdef screen 00ff00ff status 3");
  // Without the --printer option the flag must be false, so that a recording made with a printer
  // is not taken for one made without.
  EXPECT_FALSE(parseScript("recording homepanel 0.1\n").recording->noPrinter);
}

TEST(ScriptParse, LinesKeepFileOrderAndTheirNumbers) {
  const Script s = parseScript("# a comment line\n"
                               "at 5 key a\n"
                               "\n"
                               "   # an indented comment\n"
                               "at 1 key b\n"
                               "clock 2024-02-29 23:59:59.99\n"
                               "at 2 end");
  ASSERT_EQ(s.events.size(), 3U);
  EXPECT_EQ(s.events[0].line, 2);
  EXPECT_EQ(s.events[0].time, 5 * kUnitsPerSecond);
  EXPECT_EQ(s.events[1].line, 5);
  EXPECT_EQ(s.events[1].time, 1 * kUnitsPerSecond);
  EXPECT_EQ(s.events[2].line, 7);
  ASSERT_TRUE(s.start.has_value());
  EXPECT_EQ(*s.start, (WallTime{2024, 2, 29, 23, 59, 59, 99}));
}

TEST(ScriptParse, ClockLineWithoutHundredthsAndNoClockLine) {
  EXPECT_EQ(parseScript("clock 1999-12-31 08:05:00").start, (WallTime{1999, 12, 31, 8, 5, 0, 0}));
  // The digits after the point are a fraction of a second, not a count of hundredths, so .5 means
  // 50 hundredths and not 5.
  EXPECT_EQ(parseScript("clock 1999-12-31 08:05:00.5").start, (WallTime{1999, 12, 31, 8, 5, 0, 50}));
  EXPECT_FALSE(parseScript("at 1 end\n").start.has_value());
  // An empty script is valid and simply holds no events.
  EXPECT_TRUE(parseScript("").events.empty());
}

// A script that must be refused, the line number the error must carry and a piece of its message.
// The text is a std::string because the digest rows are put together from parts.
struct BadScript {
  std::string text;
  int line;
  const char* fragment;
};

// Several rows depend on which check speaks first. An unquoted # starts a comment, so "key #"
// lacks its argument instead of naming an unknown key, and a quote after a backslash does not
// close the text, so "hello\" is unterminated. Script-wide rules count as well: a second clock or
// recording line is reported at its own line and names the first one's.
TEST(ScriptParse, FaultsNameTheirLineAndWhatIsWrong) {
  const BadScript cases[] = {
      {"jump 1", 1, "unknown command 'jump'"},
      {"# intro\n\nat 1 jump\n", 3, "unknown event 'jump'"},
      {"at", 1, "missing time"},
      {"at 1", 1, "missing event"},
      {"at x axis 0 1", 1, "bad time 'x'"},
      {"at -1 axis 0 1", 1, "bad time '-1'"},
      {"at 1.2.3 end", 1, "bad time '1.2.3'"},
      {"at . end", 1, "bad time '.'"},
      {"at 0.00000000001 end", 1, "bad time"},  // eleven decimals
      {"at 100000001 end", 1, "bad time"},
      {"at 1 axis 0", 1, "missing argument"},
      {"at 1 axis 0 5 6", 1, "extra argument '6'"},
      {"at 1 axis 4 5", 1, "axis number must be 0 to 3, not '4'"},
      {"at 1 axis one 5", 1, "axis number must be 0 to 3, not 'one'"},
      {"at 1 axis 0 256", 1, "axis value must be 0 to 255 or none, not '256'"},
      {"at 1 axis 0 -1", 1, "axis value must be 0 to 255 or none, not '-1'"},
      {"at 1 button C1 down", 1, "unknown button 'C1'"},
      {"at 1 button a1 down", 1, "unknown button 'a1'"},
      {"at 1 button A1 pressed", 1, "a button is down, up or tap, not 'pressed'"},
      {"at 1 button A1 Tap", 1, "a button is down, up or tap, not 'Tap'"},
      {"at 1 button A1", 1, "missing argument (usage: at T button A1|A2|B1|B2 down|up|tap)"},
      {"at 1 button A1 tap now", 1, "extra argument 'now'"},
      {"at 1 button C1 tap", 1, "unknown button 'C1'"},
      {"at 1 key F11", 1, "unknown key 'F11'"},
      {"at 1 key ab", 1, "unknown key 'ab'"},
      {"at 1 key", 1, "missing argument"},
      {"at 1 key #", 1, "missing argument"},
      {"at 1 key \"ab\"", 1, "a quoted key must be one character"},
      {"at 1 type hello", 1, "type needs its text in quotes"},
      {"at 1 type \"hello", 1, "unterminated quote"},
      {"at 1 type \"hello\\\"", 1, "unterminated quote"},
      {"at 1 type \"a\\qb\"", 1, "unknown escape \\q"},
      {"at 1 type \"a\"b", 1, "followed by a blank"},
      {"at 1 type a\"b\"", 1, "a quote inside the word"},
      {"at 1 type \"a\" \"b\"", 1, "extra argument 'b'"},
      {"at 1 type \"tab\there\"", 1, "only printable characters"},
      {"at 1 printer jammed", 1, "unknown printer state 'jammed'"},
      {"at 1 printer", 1, "missing argument"},
      {"at 1 snapshot", 1, "missing file name"},
      {"at 1 screen \"\"", 1, "missing file name"},
      {"at 1 snapshot a.png b.png", 1, "extra argument 'b.png'"},
      {"at 1 break now", 1, "extra argument 'now'"},
      {"at 1 end now", 1, "extra argument 'now' (usage: at T end [STATUS])"},
      {"at 1 end 0 1", 1, "extra argument '1'"},
      {"at 1 end 256", 1, "an end's status is 0 to 255, not '256'"},
      {"at 1 key \"\\x4\"", 1, "\\x needs two hexadecimal digits"},
      {"at 1 key \"\\xg0\"", 1, "\\x needs two hexadecimal digits"},
      {"at 1 key \"\\x00\"", 1, "a quoted key must be one character, or \\x00 and a scan code"},
      {"at 1 key \"\\x01\\x02\"", 1, "a quoted key must be one character, or \\x00 and a scan code"},
      {"at 1 type \"a\\x00;\"", 1, "\\x00 begins a key without a character code"},
      {"at 1 snapshot \"a\\x00.png\"", 1, "a file name cannot hold \\x00"},
      {"clock 2024-13-01 00:00:00", 1, "not a real date and time"},
      {"clock 2023-02-29 00:00:00", 1, "not a real date and time"},
      {"clock 2024-01-01 24:00:00", 1, "not a real date and time"},
      {"clock 2024-01-01 12:00", 1, "bad clock line"},
      {"clock 2024-1-01 12:00:00", 1, "bad clock line"},
      {"clock 2024-01-01 12:00:00.", 1, "bad clock line"},
      {"clock 2024-01-01 12:00:00.505", 1, "bad clock line"},
      {"clock 2024-01-01 12:00:00,50", 1, "bad clock line"},
      {"clock 2024-01-01", 1, "missing argument"},
      // A recording's own lines.
      {"at 1 stall", 1, "missing argument (usage: at T stall SECONDS)"},
      {"at 1 stall -2", 1, "bad stall '-2'"},
      {"at 1 clock 2024-02-30 00:00:00", 1, "bad clock step: 2024-02-30 00:00:00 is not a real date"},
      {"at 1 clock 12:00:00", 1, "missing argument"},
      {"recording homepanel", 1, "bad recording line"},
      {"recording homepanel 0.1 --printer lpt1", 1, "unknown option '--printer lpt1'"},
      {"recording a 1\nrecording b 2", 2, "a second recording line (the first is line 1)"},
      {"digest 00", 1, "14 words expected"},
      {"digest " + std::string(64, 'A') + " printer 1 lines 00000000 sound 0 parts 00000000 screen 00000000 status 0",
       1, "lower-case hexadecimal"},
      {"digest " + std::string(64, 'a') + " printer 1 line 00000000 sound 0 parts 00000000 screen 00000000 status 0", 1,
       "'lines' expected, not 'line'"},
      {"digest " + std::string(64, 'a') + " printer 1 lines 00000000 sound x parts 00000000 screen 00000000 status 0",
       1, "'x' is not a count"},
      {"clock 2024-01-01 00:00:00\nat 1 end\nclock 2024-01-02 00:00:00", 3,
       "a second clock line (the first is line 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parseScript(c.text);
      // Getting here means that nothing was thrown. ADD_FAILURE, unlike FAIL, does not leave the
      // test, so the remaining rows are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.line(), c.line);
      // Only a fragment has to match, so the rest of a message, such as its usage text, may change
      // without touching this table.
      EXPECT_NE(e.message().find(c.fragment), std::string::npos) << e.message();
    }
  }
}

TEST(ScriptParse, ReportNamesTheLine) {
  try {
    parseScript("at 1 end\nat 2 key F13\n");
    FAIL() << "accepted";
  } catch (const ScriptError& e) {
    // rfind with position 0 can match only at the very start, which makes this a test of the
    // prefix; whatever the report says after it is left open.
    EXPECT_EQ(std::string(e.what()).rfind("script line 2: unknown key 'F13'", 0), 0U) << e.what();
  }
  // The script's own bytes are quoted safely for a terminal, and a long one cut short.
  try {
    // The length of 15 is needed because the literal holds a zero byte, at which a string built
    // from the pointer alone would stop. It counts the ten characters of "at 1 key a", the zero,
    // the escape byte and "[2J". The 5000 x's join the same word, so the unknown key is over five
    // thousand bytes long.
    parseScript(std::string("at 1 key a\0\x1b[2J", 15) + std::string(5000, 'x') + "\n");
    FAIL() << "accepted";
  } catch (const ScriptError& e) {
    const std::string report = e.what();
    // Control bytes must appear as a written-out backslash code with upper-case digits, so the
    // escape sequence cannot act on the terminal that shows the report.
    EXPECT_EQ(report.rfind("script line 1: unknown key 'a\\x00\\x1B[2Jxxx", 0), 0U) << report;
    EXPECT_LT(report.size(), 500U);
  }
}

TEST(ScriptLoad, ReadsAFileAndReportsOneItCannotRead) {
  // The process id keeps test processes running at the same time from using each other's file.
  const std::string path = ::testing::TempDir() + "script_load_test-" + std::to_string(::getpid()) + ".txt";
  {
    // The stream lives only in this block, so its text is flushed and the file closed before
    // loadScript opens it. The lines end in a carriage return and line feed, which the loader must
    // accept on clock and event lines alike.
    std::ofstream out(path, std::ios::binary);
    out << "clock 2024-06-01 12:00:00\r\nat 0.25 button A1 down\r\n";
  }
  const Script s = loadScript(path);
  // Removed before the first assertion, so that a failing one, which leaves the test, does not
  // leave the file behind.
  std::remove(path.c_str());
  ASSERT_EQ(s.events.size(), 1U);
  EXPECT_EQ(s.events[0].time, kUnitsPerSecond / 4);
  EXPECT_TRUE(s.start.has_value());

  const std::string missing = ::testing::TempDir() + "no-such-dir/script.txt";
  try {
    loadScript(missing);
    FAIL() << "read a missing file";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.line(), 0);
    EXPECT_EQ(std::string(e.what()), "script " + missing + ": cannot read: No such file or directory");
  }
  try {
    // Linux lets a directory be opened for reading and fails only the read itself, so this case
    // needs the loader to check its reads as well as the opening.
    loadScript(::testing::TempDir());
    FAIL() << "read a directory";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.line(), 0);
    EXPECT_NE(std::string(e.what()).find("cannot read: Is a directory"), std::string::npos) << e.what();
  }
}

// A command is a script's event line without "at T", and a wrong one gets the
// script's message with the command's own usage.
TEST(CommandLine, TheScriptsGrammarWithoutTheTime) {
  EXPECT_EQ(parseCommand("axis 0 72"), EventAction(event::SetAxis{0, 72}));
  EXPECT_EQ(parseCommand("axis 1 none\r"), EventAction(event::SetAxis{1, std::nullopt}));
  EXPECT_EQ(parseCommand("button A1 down"), EventAction(event::SetButton{Button::a1, true}));
  EXPECT_EQ(parseCommand("button A2 tap"), EventAction(event::TapButton{Button::a2}));
  EXPECT_EQ(parseCommand("  type \"xy\"  # a comment"), EventAction(event::TypeKeys{{"x", "y"}}));
  EXPECT_EQ(parseCommand("printer offline"), EventAction(event::SetPrinter{PrinterState::offline}));
  EXPECT_EQ(parseCommand("snapshot now.png"), EventAction(event::Snapshot{"now.png"}));
  // A line with nothing to carry out gives an empty optional, not an error, so callers must check
  // the result before using it.
  EXPECT_EQ(parseCommand("   # nothing but a comment"), std::nullopt);

  struct Bad {
    const char* line;
    const char* message;
  };
  // Here the whole message is compared, because the usage must appear without "at T". A leading
  // "at" is itself an unknown event in a command, and stall, which scripts accept, is refused with
  // a message of its own.
  for (const Bad& bad : {
           Bad{"axis 4 10", "axis number must be 0 to 3, not '4'"},
           Bad{"axis 0", "missing argument (usage: axis N VALUE)"},
           Bad{"at 1 axis 0 3", "unknown event 'at' (expected axis, button, key, type, break, printer, "
                                "snapshot, screen or end)"},
           Bad{"break now", "extra argument 'now' (usage: break)"},
           Bad{"button A1 press", "a button is down, up or tap, not 'press'"},
           Bad{"button A1", "missing argument (usage: button A1|A2|B1|B2 down|up|tap)"},
           Bad{"stall 1", "stall is a recording's line, for scripts only (at T stall ...)"},
       }) {
    try {
      // The second argument is only the line number to report, so a caller reading many commands
      // can say which was wrong; 7 has to come back in the error.
      parseCommand(bad.line, 7);
      ADD_FAILURE() << bad.line << " was taken";
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.message(), bad.message) << bad.line;
      EXPECT_EQ(e.line(), 7);
    }
  }
  // A script's line keeps the "at T" in its usage.
  EXPECT_THROW(parseScript("at 0 axis 0\n"), ScriptError);
  // No failure call is needed in this try, since the check just above already fails if the same
  // script is accepted.
  try {
    parseScript("at 0 axis 0\n");
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.message(), "missing argument (usage: at T axis N VALUE)");
  }
}

// The lines a recording writes for a command read back as that command: every named
// key, characters that need quotes, keys with no character of their own, and file
// names that need quotes.
TEST(CommandText, EveryCommandReadsBackAsItself) {
  // The stalls of one unit and of 250 ms plus 7 units check that a length of time is written with
  // enough decimals to read back to the exact unit, not just to the millisecond.
  std::vector<EventAction> actions = {
      event::SetAxis{0, 72},
      event::SetAxis{3, 0},
      event::SetAxis{1, std::nullopt},
      event::SetButton{Button::a1, true},
      event::SetButton{Button::b2, false},
      event::TapButton{Button::a2},
      event::CtrlBreak{},
      event::SetPrinter{PrinterState::ready},
      event::SetPrinter{PrinterState::offline},
      event::SetPrinter{PrinterState::fault},
      event::SetPrinter{PrinterState::paperOut},
      event::Snapshot{"panel.png"},
      event::Snapshot{"my #1 \"best\".png"},
      event::ScreenText{"C:\\dir\\a b.txt"},
      event::ScreenText{"tab\there\xE9.txt"},
      event::End{},
      event::End{143},
      event::Stall{1},  // one unit of the clock
      event::Stall{250 * kUnitsPerMilli + 7},
      event::SetClock{{2026, 12, 25, 10, 20, 31, 47}},
      event::SetClock{{1, 1, 1, 0, 0, 0, 0}},
      event::TypeKeys{},
      event::TypeKeys{{"a", " ", "#", "\"", "\\", "\r", "~"}},
      event::TypeKeys{{"x", std::string{'\0', 59}, "\x1b", "y"}},
  };
  for (const char* name :
       {"F1",        "F2",    "F3", "F4",   "F5",   "F6",    "F7",   "F8",  "F9",   "F10",  "Enter", "Esc", "Tab",
        "Backspace", "Space", "Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "Ins",   "Del"}) {
    // The result is dereferenced at once, so a name added to this list must be one that
    // keyTextForName knows.
    actions.push_back(event::TypeKeys{{*keyTextForName(name)}});
  }
  // Every other byte alone, and 0 with every scan code.
  for (int c = 1; c < 256; ++c) actions.push_back(event::TypeKeys{{std::string(1, static_cast<char>(c))}});
  // The braces matter: they build a string of two bytes, whereas parentheses would ask for zero
  // copies of the second character and give an empty string.
  for (int c = 0; c < 256; ++c) actions.push_back(event::TypeKeys{{std::string{'\0', static_cast<char>(c)}}});

  for (const EventAction& action : actions) {
    const std::vector<std::string> lines = commandLines(action);
    std::string script;
    // commandLines leaves out the time, so each line gets the same one in front to become a script
    // line.
    for (const std::string& line : lines) script += "at 1.5 " + line + "\n";
    SCOPED_TRACE(script);
    // Even TypeKeys with no keys must give a line. With none, the size check below would compare 0
    // with 0 and pass, and events[0] would then be out of range.
    ASSERT_FALSE(lines.empty());
    const Script read = parseScript(script);
    ASSERT_EQ(read.events.size(), lines.size());
    if (const auto* typed = std::get_if<event::TypeKeys>(&action); typed && lines.size() > 1) {
      // Keys a type line cannot hold take a key line each, in order.
      event::TypeKeys joined;
      for (const ScriptEvent& e : read.events) {
        // std::get throws if a line came back as another kind of event, which fails the test. Keys
        // are gathered in line order, so "a" and Tab, written as two key lines, must join to the
        // same two keys again.
        for (const std::string& key : std::get<event::TypeKeys>(e.action).keys) joined.keys.push_back(key);
      }
      EXPECT_EQ(joined, *typed);
    } else {
      EXPECT_EQ(read.events[0].action, action);
    }
    // The console reads the same line, but for the clock's own.
    if (lines.size() == 1 && !std::holds_alternative<event::Stall>(action) &&
        !std::holds_alternative<event::SetClock>(action)) {
      EXPECT_EQ(parseCommand(lines[0]), action);
    }
  }
}

// The round trip would accept any spelling that reads back alike; this table fixes the one chosen.
// A key with a name is written by it, so a carriage return alone is "key Enter" and {0, 68} is
// "key F10", and quotes appear only where the bare character would be misread or cannot be shown.
// Within a longer text the carriage return stays in the type line as \r, but a tab splits the text
// into key lines.
TEST(CommandText, KeysByNameCharactersAsThemselvesOrQuoted) {
  const struct {
    EventAction action;
    std::vector<std::string> lines;
  } cases[] = {
      {event::TypeKeys{{"q"}}, {"key q"}},
      {event::TypeKeys{{"\r"}}, {"key Enter"}},
      {event::TypeKeys{{" "}}, {"key Space"}},
      {event::TypeKeys{{std::string{'\0', 68}}}, {"key F10"}},
      {event::TypeKeys{{"#"}}, {"key \"#\""}},
      {event::TypeKeys{{"\""}}, {"key \"\\\"\""}},
      {event::TypeKeys{{"\\"}}, {"key \"\\\\\""}},
      {event::TypeKeys{{"\x01"}}, {"key \"\\x01\""}},
      {event::TypeKeys{{std::string{'\0', '\x85'}}}, {"key \"\\x00\\x85\""}},
      {event::TypeKeys{{"o", "k", "\r"}}, {"type \"ok\\r\""}},
      {event::TypeKeys{{"a", "\t"}}, {"key a", "key Tab"}},
      {event::SetAxis{1, std::nullopt}, {"axis 1 none"}},
      {event::TapButton{Button::b1}, {"button B1 tap"}},
      {event::SetPrinter{PrinterState::paperOut}, {"printer paper-out"}},
      {event::Snapshot{"my #1.png"}, {"snapshot \"my #1.png\""}},
      {event::End{124}, {"end 124"}},
      {event::Stall{750 * kUnitsPerMilli}, {"stall 0.75"}},
      {event::SetClock{{2026, 12, 25, 10, 20, 31, 47}}, {"clock 2026-12-25 10:20:31.47"}},
  };
  for (const auto& c : cases) EXPECT_EQ(commandLines(c.action), c.lines);
}

}  // namespace
}  // namespace homeport
