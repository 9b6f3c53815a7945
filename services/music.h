// The music language of tunes: the settings a tune leaves behind, and a reader that
// turns one tune text into the parts the speaker plays, one at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace homeport {

// The share of each note that sounds.
enum class Articulation { normal, legato, staccato };

// What the setting commands of a tune change. They stay in force from one tune to
// the next for the whole run.
struct TuneSettings {
  int tempo = 120;  // quarter notes a minute
  int octave = 4;
  int length = 4;  // 4 is a quarter note
  Articulation articulation = Articulation::normal;
  bool background = false;

  friend bool operator==(const TuneSettings&, const TuneSettings&) = default;
};

// A stretch of sound: a frequency in Hz (0 is silence) held for a number of sound ticks.
struct SoundPart {
  int hz = 0;
  int ticks = 0;

  friend bool operator==(const SoundPart&, const SoundPart&) = default;
};

// The frequency of semitone 1 (C) to 12 (B) in octave 0–6, in whole Hz.
int noteFrequency(int semitone, int octave);

// The ticks of a note or rest of length 1–64 at a tempo, with its dots; "Illegal
// function call" when it comes out longer than 65535 ticks.
int noteTicks(int tempo, int length, int dots);

// Walks one tune text. Setting commands change `settings` as they are read; each note
// or rest gives its parts. A fault raises "Illegal function call" when the reader
// reaches it, so every part before it has already been handed out (and played).
class TuneReader {
 public:
  TuneReader(std::string_view text, TuneSettings& settings) : text_(text), settings_(settings) {}

  // The next part to play, or nothing at the end of the text.
  std::optional<SoundPart> next();
  // Forgets what is left of the note whose part was last handed out: a note that a
  // Ctrl-Break dropped loses its silent part too.
  void dropRestOfNote() { readyNext_ = readyCount_; }

 private:
  void readCommand();
  void addNote(int semitone, int octave, int ticks);
  void addRest(int ticks);
  void skipBlanks();
  bool atDigit();
  char take();
  std::optional<int> readNumber();
  int needNumber(int low, int high);
  int readDots();

  std::string_view text_;
  std::size_t pos_ = 0;
  TuneSettings& settings_;
  // A note gives up to two parts; the second waits here for the next call.
  SoundPart ready_[2];
  int readyCount_ = 0;
  int readyNext_ = 0;
};

}  // namespace homeport
