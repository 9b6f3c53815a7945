/*
 * Command lines go through parseOptions, which answers with one of three things: Options to run
 * with, a UsageError with its message, or InfoWanted with a text to print. The tests first check
 * which one came back and then read its fields or look for words in its message. The MQTT options
 * depend on one another, so their cases give whole command lines and check which option the
 * message blames. The last test also starts the built program, to see the same refusal as an exit
 * status and a line on stderr.
 */
#include "options.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mqtt/topics.h"

namespace homeport {
namespace {

// Seconds become a whole number of units, so the results can be compared with == and no tolerance.
// Signs, exponents and suffixes are refused, and so is a fraction as small as 0.0000000000001,
// which is not rounded to 0.
TEST(Seconds, ParseExactly) {
  EXPECT_EQ(parseSeconds("0.001"), kUnitsPerMilli);
  EXPECT_EQ(parseSeconds("12"), 12 * kUnitsPerSecond);
  EXPECT_EQ(parseSeconds("1.5"), kUnitsPerSecond + kUnitsPerSecond / 2);
  for (const char* bad : {"", ".", "-1", "1e3", "1.2.3", "12s", "0.0000000000001"}) {
    EXPECT_EQ(parseSeconds(bad), std::nullopt) << bad;
  }
}

TEST(Options, UnknownAndIncompleteOptionsAreUsageErrors) {
  auto parse = [](std::vector<std::string_view> args) { return parseOptions(args); };
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--bogus"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--script"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--time-limit", "soon"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--headless", "--window"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--window", "--terminal"})));
  // A value that looks like an option is a missing value, not a file named --headless.
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--printer", "--headless"})));
  // A second --printer is an error; the later one does not quietly win. An empty value after the
  // equals sign is refused as well.
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--printer", "a.txt", "--printer", "b.txt"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--printer="})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"stray"})));
  // A request for help outweighs the options beside it, so the caller gets a text and no Options.
  EXPECT_TRUE(std::holds_alternative<InfoWanted>(parse({"--headless", "--help"})));
  const auto ok = parse({"--headless", "--script", "s.txt", "--printer", "none", "--time-limit", "2.5"});
  ASSERT_TRUE(std::holds_alternative<Options>(ok));
  const Options& o = std::get<Options>(ok);
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.printer, "none");
  EXPECT_EQ(o.timeLimit, parseSeconds("2.5"));

  // The joined form, name=value, must give the same as name and value in two arguments.
  const auto joined = parse({"--printer=out.txt", "--time-limit=1"});
  ASSERT_TRUE(std::holds_alternative<Options>(joined));
  EXPECT_EQ(std::get<Options>(joined).printer, "out.txt");
}

TEST(Options, HelpNamesTheWiringAndVersionTheRelease) {
  Wiring wiring;
  wiring.axes[0] = "inside temp F";
  // Buttons are indexed in the order A1, A2, B1, B2, so index 2 has to appear as B1 in the help.
  wiring.buttons[2] = "porch light";
  const ProgramInfo info{"someprog", "watches the porch", wiring};
  const auto help = parseOptions({"--help"}, info);
  ASSERT_TRUE(std::holds_alternative<InfoWanted>(help));
  // This refers into help, which has to outlive it.
  const std::string& text = std::get<InfoWanted>(help).text;
  for (const char* part : {"watches the porch", "axis 0     inside temp F", "button B1   porch light",
                           "Q or q               quits", "124", "--time-limit SECONDS"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  const auto version = parseOptions({"--version"}, info);
  ASSERT_TRUE(std::holds_alternative<InfoWanted>(version));
  // Searching backwards from position 0 can only match at the start, so this tests a prefix and
  // leaves the release after it open.
  EXPECT_EQ(std::get<InfoWanted>(version).text.rfind("someprog (homeport) ", 0), 0u);
}

TEST(Options, PaperIsFanfoldUnlessNamedAndAnUnknownPaperIsAUsageError) {
  EXPECT_EQ(std::get<Options>(parseOptions({})).paper, (Paper{PaperSize::fanfold, true}));
  // Only the first entry spells out its type; the other two take theirs from it. "plain" has the
  // size of the default and differs from it in the second member alone.
  for (const auto& [word, paper] : {std::pair{"plain", Paper{PaperSize::fanfold, false}},
                                    {"a4", Paper{PaperSize::a4, false}},
                                    {"letter", Paper{PaperSize::letter, false}}}) {
    const auto parsed = parseOptions({"--printer", "pdf:out.pdf", "--paper", word});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << word;
    EXPECT_EQ(std::get<Options>(parsed).paper, paper) << word;
  }
  const auto bad = parseOptions({"--paper", "A3"});
  ASSERT_TRUE(std::holds_alternative<UsageError>(bad));
  EXPECT_NE(std::get<UsageError>(bad).message.find("--paper: needs fanfold, plain, a4 or letter, not 'A3'"),
            std::string::npos)
      << std::get<UsageError>(bad).message;
}

// An axis is written axis=topic#field:scale:offset, the parts after the topic being optional. The
// second one is joined to its option, so only the first equals sign ends the name and "1=z/l"
// stays whole. Unlike --printer, --mqtt-axis may be repeated, and the axes keep the order they
// were given in.
TEST(MqttOptions, ReadTogetherAndCheckedAtTheParse) {
  const auto parsed = parseOptions({"--mqtt", "mqtt://me@h:1999", "--mqtt-prefix", "house/a", "--mqtt-id", "hall",
                                    "--mqtt-axis", "0=z/t#temperature:1.8:32", "--mqtt-axis=1=z/l", "--mqtt-stale",
                                    "90", "--mqtt-discovery", "--mqtt-screen", "off"});
  const auto* o = std::get_if<Options>(&parsed);
  ASSERT_NE(o, nullptr) << std::get<UsageError>(parsed).message;
  ASSERT_TRUE(o->mqtt);
  EXPECT_EQ(o->mqtt->broker.port, 1999);
  EXPECT_EQ(o->mqtt->base(), "house/a/hall");
  ASSERT_EQ(o->mqtt->axes.size(), 2U);
  EXPECT_EQ(o->mqtt->axes[0].topic, "z/t");
  EXPECT_EQ(o->mqtt->axes[1].axis, 1);
  EXPECT_EQ(o->mqtt->staleSeconds, 90.0);
  EXPECT_TRUE(o->mqtt->discovery);
  EXPECT_FALSE(o->mqtt->screen);
  const auto plain = parseOptions({"--mqtt", "mqtt://h"});
  ASSERT_TRUE(std::holds_alternative<Options>(plain));
  EXPECT_TRUE(std::get<Options>(plain).mqtt->screen) << "the picture goes out unless told not to";

  struct Case {
    std::vector<std::string_view> args;
    // A part of the message that names the option or the rule at fault, so that a refusal for
    // another reason does not pass.
    const char* says;
  };
  const Case bad[] = {
      {{"--mqtt", "tcp://h"}, "mqtt://"},
      {{"--mqtt-prefix", "p"}, "need --mqtt"},
      {{"--mqtt", "mqtt://h", "--mqtt-ca", "ca.pem"}, "mqtts://"},
      {{"--mqtt", "mqtt://h", "--mqtt-password-file", "pw"}, "user name"},
      {{"--mqtt", "mqtt://h", "--mqtt-id", "a/b"}, "--mqtt-id"},
      {{"--mqtt", "mqtt://h", "--mqtt-prefix", "a/#"}, "--mqtt-prefix"},
      {{"--mqtt", "mqtt://h", "--mqtt-axis", "5=t"}, "--mqtt-axis"},
      {{"--mqtt", "mqtt://h", "--mqtt-stale", "soon"}, "--mqtt-stale"},
      {{"--mqtt", "mqtt://h", "--mqtt-stale", "0"}, "--mqtt-stale"},
      {{"--mqtt", "mqtt://h", "--mqtt-screen", "no"}, "--mqtt-screen is on or off, not 'no'"},
      {{"--mqtt-screen", "off"}, "need --mqtt"},
      // The broker keeps $-topics for itself and drops what a client publishes there.
      {{"--mqtt", "mqtt://h", "--mqtt-prefix", "$SYS"}, "--mqtt-prefix: '$SYS' begins with '$'"},
      {{"--mqtt", "mqtt://h", "--mqtt-prefix", "a/b\xff"}, "--mqtt-prefix: 'a/b\xff' is no topic: it is not UTF-8"},
      {{"--mqtt", "mqtt://h", "--mqtt-id", "a+b"}, "--mqtt-id: 'a+b' is no single topic level: it holds a wildcard"},
      {{"--mqtt", "mqtt://h", "--mqtt-id", "a#"}, "--mqtt-id: 'a#' is no single topic level: it holds a wildcard"},
  };
  for (const Case& c : bad) {
    const auto p = parseOptions(c.args);
    const auto* e = std::get_if<UsageError>(&p);
    ASSERT_NE(e, nullptr) << c.args[0] << " " << c.args[1];
    EXPECT_NE(e->message.find(c.says), std::string::npos) << e->message;
  }
}

// Topics past the 65,535 bytes MQTT allows once gave "cannot make an MQTT client: Bad
// file descriptor"; the option is named, and its text is not repeated at length.
TEST(MqttOptions, APrefixAndIdAreHeldToTheLengthOfATopic) {
  // With "/hall" added, this prefix makes a base of exactly kLongestBase bytes, which is taken;
  // "/halls" is one byte over.
  const std::string longest(kLongestBase - std::string_view("/hall").size(), 'p');
  const std::string prefix70k(70'000, 'p');
  struct Case {
    std::string prefix, id;
    const char* says;  // nullptr: taken
  };
  // The blame falls on the option that can be mended. A prefix that leaves room for some id puts
  // the fault on --mqtt-id; one of kLongestBase - 1 is full once the slash is added, so the prefix
  // itself is named.
  const Case cases[] = {
      {longest, "hall", nullptr},
      {longest, "halls", "--mqtt-id: the topics pppp"},
      {std::string(kLongestBase - 1, 'p'), "h", "--mqtt-prefix: the topics pppp"},  // room for no id at all
      {prefix70k, "hall", "--mqtt-prefix: 'pppp"},
  };
  for (const Case& c : cases) {
    const auto p = parseOptions({"--mqtt", "mqtt://h", "--mqtt-prefix", c.prefix, "--mqtt-id", c.id});
    const auto* e = std::get_if<UsageError>(&p);
    if (c.says == nullptr) {
      EXPECT_EQ(e, nullptr) << (e ? e->message.substr(0, 200) : "");
      continue;
    }
    ASSERT_NE(e, nullptr) << c.prefix.size() << " + " << c.id;
    EXPECT_EQ(e->message.rfind(c.says, 0), 0U) << e->message.substr(0, 200);
    // The prefix may be 70,000 bytes long, yet the message must stay short enough to read.
    EXPECT_LT(e->message.size(), 300U) << e->message.substr(0, 200);
  }
}

// A panel that reads its own topics as a sensor sets itself, and publishes, for ever.
TEST(MqttOptions, AnAxisMayNotBeReadFromThePanelsOwnTopics) {
  // The program's name stands in as the id where a case gives no --mqtt-id, and the prefix is then
  // homeport unless one is named.
  const ProgramInfo info{"homepanel", "", {}};
  struct Case {
    std::vector<std::string_view> args;
    bool own;
  };
  // The panel owns its base and what lies below it, set topics included. The comparison ends at a
  // level: homeport/loopy begins with homeport/loop but belongs to another panel. A $SYS topic may
  // be read, though it is refused as a prefix.
  const Case cases[] = {
      {{"--mqtt-id", "loop", "--mqtt-axis", "0=homeport/loop/axis/0:-1:255"}, true},
      {{"--mqtt-id", "loop", "--mqtt-axis", "1=homeport/loop"}, true},
      {{"--mqtt-id", "loop", "--mqtt-axis", "1=homeport/loop/axis/0/set"}, true},
      {{"--mqtt-prefix", "house/a", "--mqtt-axis", "2=house/a/homepanel/phase/minutes_left"}, true},
      {{"--mqtt-axis", "0=homeport/homepanel/lamp/attic_fan"}, true},  // the program's name is the id
      {{"--mqtt-id", "loop", "--mqtt-axis", "0=homeport/loopy/axis/0"}, false},
      {{"--mqtt-id", "loop", "--mqtt-axis", "0=homeport/other/axis/0"}, false},
      {{"--mqtt-axis", "0=$SYS/broker/clients/connected"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> args{"--mqtt", "mqtt://h"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto p = parseOptions(args, info);
    const auto* e = std::get_if<UsageError>(&p);
    EXPECT_EQ(e != nullptr, c.own) << args.back();
    if (e) {
      EXPECT_NE(e->message.find("is this panel's own topic"), std::string::npos) << e->message;
    }
  }

  // As a user meets it: at the start, status 2, before any broker is tried.
  const std::string cmd = std::string(HOMEPANEL_BIN) +
                          " --headless --mqtt mqtt://127.0.0.1:1 --mqtt-id loop --mqtt-axis "
                          "0=homeport/loop/axis/0:-1:255 2>&1 >/dev/null </dev/null";
  // In the command, stderr is sent to the pipe before stdout is thrown away. The other way round
  // both would go to /dev/null and errors would stay empty.
  FILE* run = ::popen(cmd.c_str(), "r");
  ASSERT_NE(run, nullptr);
  std::string errors;
  // fgetc's result is kept as an int so that EOF differs from a byte of 0xFF. Reading to the end
  // first lets the program finish writing before pclose waits for it.
  for (int c; (c = std::fgetc(run)) != EOF;) errors += static_cast<char>(c);
  const int raw = ::pclose(run);
  // A run ended by a signal has no exit status; it counts as -1, which cannot pass for the 2
  // expected.
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << errors;
  EXPECT_EQ(errors.rfind("homepanel: --mqtt-axis 0=homeport/loop/axis/0:-1:255: homeport/loop/axis/0 is this "
                         "panel's own topic (all of homeport/loop/ is): it would read what it publishes back in, for "
                         "ever\n",
                         0),
            0U)
      << errors;
}

}  // namespace
}  // namespace homeport
