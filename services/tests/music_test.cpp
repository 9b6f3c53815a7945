#include "music.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "errors.h"

namespace homeport {

void PrintTo(const SoundPart& p, std::ostream* os) { *os << "{" << p.hz << " Hz, " << p.ticks << "}"; }

namespace {

using Parts = std::vector<SoundPart>;

struct Read {
  Parts parts;
  int error = 0;  // the code raised, 0 for none
};

// Everything a tune gives until its end or its fault.
Read readAll(std::string_view text, TuneSettings& settings) {
  Read out;
  TuneReader reader(text, settings);
  try {
    while (const auto part = reader.next()) out.parts.push_back(*part);
  } catch (const ServiceError& e) {
    out.error = e.code();
  }
  return out;
}

struct Case {
  const char* text;
  Parts parts;
};

// From the start settings: tempo 120, octave 4, quarter notes, normal articulation.
TEST(TuneReader, NotesRestsAndTheirLengths) {
  const Case cases[] = {
      {"C4.", {{1047, 381}, {0, 54}}},
      {"C..", {{1047, 572}, {0, 81}}},
      {"MS C4", {{1047, 218}, {0, 72}}},
      {"ML C", {{1047, 291}}},  // legato leaves no silence
      {"O2 G8", {{392, 126}, {0, 18}}},
      {"O2 A O3 C E G", {{440, 254}, {0, 36}, {523, 254}, {0, 36}, {659, 254}, {0, 36}, {784, 254}, {0, 36}}},
      {"A", {{1760, 254}, {0, 36}}},
      {"O6 B O0 C", {{7902, 254}, {0, 36}, {65, 254}, {0, 36}}},
      // Sharps and flats name the same keys; halves of a Hz round up (1108.75).
      {"C# C+ D-", {{1109, 254}, {0, 36}, {1109, 254}, {0, 36}, {1109, 254}, {0, 36}}},
      {"o2 g8", {{392, 126}, {0, 18}}},
      {" C ; 4 ; . ;", {{1047, 381}, {0, 54}}},
      {"C0", {{1047, 254}, {0, 36}}},  // length 0 is the default length
      {"L8 C", {{1047, 126}, {0, 18}}},
      {"T60 C", {{1047, 509}, {0, 72}}},
      {"T255 L64 C", {{1047, 7}, {0, 1}}},
      // A dot too many is caught only past 65535 ticks: six dots of a whole note at tempo 32 still fit.
      {"T32 L1 MLC......", {{1047, 49753}}},
      {"N0", {{0, 291}}},
      {"N0.", {{0, 436}}},
      {"N1 N37 N84", {{65, 254}, {0, 36}, {523, 254}, {0, 36}, {7902, 254}, {0, 36}}},
      {"L8 N49", {{1047, 126}, {0, 18}}},  // N takes the default length
      {"P0", {}},
      {"P0..", {}},
      {"P8", {{0, 145}}},
      {"P4.", {{0, 436}}},
      // Numbers count by their low byte.
      {"L260 C", {{1047, 254}, {0, 36}}},
      {"C260", {{1047, 254}, {0, 36}}},
      {"C256", {{1047, 254}, {0, 36}}},
      {"O262 C", {{4186, 254}, {0, 36}}},
      {"T0120 C", {{1047, 254}, {0, 36}}},
      {"C O00006", {{1047, 254}, {0, 36}}},  // five digits where the text ends
      {"", {}},
      {" ;; ", {}},
  };
  for (const Case& c : cases) {
    TuneSettings settings;
    const Read r = readAll(c.text, settings);
    EXPECT_EQ(r.error, 0) << c.text;
    EXPECT_EQ(r.parts, c.parts) << c.text;
  }
}

// Each fault comes where the reader meets it: the parts before it are out already.
TEST(TuneReader, FaultsAreIllegalFunctionCallsAfterThePartsBeforeThem) {
  const Parts c4 = {{1047, 254}, {0, 36}};
  const Case cases[] = {
      {"L0", {}},
      {"O7", {}},
      {"T31", {}},
      {"T256", {}},  // low byte 0
      {"L65", {}},
      {"N85", {}},
      {"P65", {}},
      {"C65", {}},
      {"B#", {}},
      {"E+", {}},
      {"C-", {}},
      {"F-", {}},
      {"O", {}},
      {"L ", {}},
      {"T;", {}},
      {"N", {}},
      {"P.", {}},
      {"M", {}},
      {"MX", {}},
      {"X", {}},
      {"=", {}},
      {"H", {}},
      {"#", {}},
      {"O3.", {}},
      {"C123456", {}},
      {"C00004 D", {}},  // five digits, but the text goes on
      {"T32 L1 C.......", {}},
      {"C4 O7 D", c4},
      {"C D-4 Q", {{1047, 254}, {0, 36}, {1109, 254}, {0, 36}}},
      {"C4 E#", c4},
      {"C4 5", c4},
  };
  for (const Case& c : cases) {
    TuneSettings settings;
    const Read r = readAll(c.text, settings);
    EXPECT_EQ(r.error, err::kIllegalFunctionCall) << c.text;
    EXPECT_EQ(r.parts, c.parts) << c.text;
  }
}

TEST(TuneReader, SettingsStayAsTheTuneLeftThem) {
  TuneSettings settings;
  EXPECT_EQ(readAll("T60 O2 L8 ML MB", settings).error, 0);
  EXPECT_EQ(settings, (TuneSettings{60, 2, 8, Articulation::legato, true}));

  // The next tune starts from them; a fault keeps what came before it.
  const Read r = readAll("C MN MF O3 L0 O5", settings);
  EXPECT_EQ(r.error, err::kIllegalFunctionCall);
  EXPECT_EQ(r.parts, (Parts{{262, 291}}));
  EXPECT_EQ(settings, (TuneSettings{60, 3, 8, Articulation::normal, false}));

  EXPECT_EQ(readAll("MS", settings).error, 0);
  EXPECT_EQ(readAll("C8", settings).parts, (Parts{{523, 218}, {0, 72}}));
}

// A setting right after a note is read only when the note's parts are out, so the
// caller plays each part under the settings that were in force for it.
TEST(TuneReader, ReadsNoFurtherThanThePartItHandsOut) {
  TuneSettings settings;
  TuneReader reader("C MB D", settings);
  ASSERT_TRUE(reader.next());
  ASSERT_TRUE(reader.next());
  EXPECT_FALSE(settings.background);
  ASSERT_TRUE(reader.next());
  EXPECT_TRUE(settings.background);
}

TEST(NoteTables, FrequenciesAndLengths) {
  EXPECT_EQ(noteFrequency(10, 2), 440);
  EXPECT_EQ(noteFrequency(1, 2), 262);
  EXPECT_EQ(noteFrequency(1, 4), 1047);
  EXPECT_EQ(noteFrequency(8, 0), 98);    // 6272 / 64 = 98
  EXPECT_EQ(noteFrequency(12, 0), 123);  // 123.47
  EXPECT_EQ(noteTicks(120, 4, 0), 291);
  EXPECT_EQ(noteTicks(140, 8, 0), 124);
  EXPECT_EQ(noteTicks(120, 4, 2), 654);
  try {
    noteTicks(32, 1, 7);
    ADD_FAILURE() << "74629 ticks were accepted";
  } catch (const ServiceError& e) {
    EXPECT_EQ(e.code(), err::kIllegalFunctionCall);
  }
}

}  // namespace
}  // namespace homeport
