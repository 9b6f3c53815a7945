#include "music.h"

#include <cstdint>

#include "errors.h"

namespace homeport {

namespace {

// C to B of octave 6, the top octave; lower octaves halve these.
constexpr int kTopOctave[12] = {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902};

// A note of length 1 at tempo 1 (four minutes of quarter notes) lasts this many ticks.
constexpr std::int64_t kWholeNoteTicks = 139776;
constexpr std::int64_t kLongestNote = 65535;

// The semitone of each letter A to G, counting C as 1.
constexpr int kLetterSemitone[7] = {10, 12, 1, 3, 5, 6, 8};

// A number has at most four digits, five when it is the last thing in the text.
constexpr int kMostDigits = 4;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

[[noreturn]] void illegal() { raise(err::kIllegalFunctionCall); }

}  // namespace

int noteFrequency(int semitone, int octave) {
  const int top = kTopOctave[semitone - 1];
  const int shift = 6 - octave;
  if (shift == 0) return top;
  return (top + (1 << (shift - 1))) >> shift;  // halves round up
}

int noteTicks(int tempo, int length, int dots) {
  std::int64_t t = kWholeNoteTicks / (static_cast<std::int64_t>(tempo) * length);
  for (int i = 0; i < dots; ++i) {
    t = t * 3 / 2;
    if (t > kLongestNote) illegal();
  }
  return static_cast<int>(t);
}

std::optional<SoundPart> TuneReader::next() {
  while (readyNext_ == readyCount_) {
    readyNext_ = readyCount_ = 0;
    skipBlanks();
    if (pos_ >= text_.size()) return std::nullopt;
    readCommand();
  }
  return ready_[readyNext_++];
}

void TuneReader::readCommand() {
  const char command = upper(take());
  switch (command) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'F':
    case 'G': {
      int semitone = kLetterSemitone[command - 'A'];
      skipBlanks();
      const char mark = pos_ < text_.size() ? text_[pos_] : '\0';
      if (mark == '#' || mark == '+') {
        // B and E have no sharp, C and F no flat: there is no key between them.
        if (command == 'B' || command == 'E') illegal();
        ++pos_;
        ++semitone;
      } else if (mark == '-') {
        if (command == 'C' || command == 'F') illegal();
        ++pos_;
        --semitone;
      }
      int length = settings_.length;
      skipBlanks();
      if (atDigit()) {
        const int n = *readNumber();
        if (n > 64) illegal();
        if (n > 0) length = n;
      }
      const int dots = readDots();
      addNote(semitone, settings_.octave, noteTicks(settings_.tempo, length, dots));
      return;
    }
    case 'N': {
      const int n = needNumber(0, 84);
      const int ticks = noteTicks(settings_.tempo, settings_.length, readDots());
      if (n == 0) {
        addRest(ticks);
      } else {
        addNote((n - 1) % 12 + 1, (n - 1) / 12, ticks);
      }
      return;
    }
    case 'P': {
      const int n = needNumber(0, 64);
      const int dots = readDots();
      if (n > 0) addRest(noteTicks(settings_.tempo, n, dots));
      return;
    }
    case 'O': settings_.octave = needNumber(0, 6); return;
    case 'L': settings_.length = needNumber(1, 64); return;
    case 'T': settings_.tempo = needNumber(32, 255); return;
    case 'M': {
      skipBlanks();
      switch (upper(take())) {
        case 'N': settings_.articulation = Articulation::normal; return;
        case 'L': settings_.articulation = Articulation::legato; return;
        case 'S': settings_.articulation = Articulation::staccato; return;
        case 'F': settings_.background = false; return;
        case 'B': settings_.background = true; return;
        default: illegal();
      }
    }
    default: illegal();  // also "X" and "=": substrings and variables are not part of this language
  }
}

void TuneReader::addNote(int semitone, int octave, int ticks) {
  int sounding = ticks;
  int silent = 0;
  switch (settings_.articulation) {
    case Articulation::normal:
      sounding = ticks * 7 / 8;
      silent = ticks / 8;
      break;
    case Articulation::staccato:
      sounding = ticks * 3 / 4;
      silent = ticks / 4;
      break;
    case Articulation::legato: break;
  }
  ready_[readyCount_++] = SoundPart{noteFrequency(semitone, octave), sounding > 0 ? sounding : 1};
  if (silent > 0) ready_[readyCount_++] = SoundPart{0, silent};
}

void TuneReader::addRest(int ticks) { ready_[readyCount_++] = SoundPart{0, ticks}; }

void TuneReader::skipBlanks() {
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == ';')) ++pos_;
}

bool TuneReader::atDigit() { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }

char TuneReader::take() { return pos_ < text_.size() ? text_[pos_++] : '\0'; }

// A run of digits at the reading position, by its low byte.
std::optional<int> TuneReader::readNumber() {
  if (!atDigit()) return std::nullopt;
  int digits = 0;
  int value = 0;
  while (atDigit()) {
    value = (value * 10 + (text_[pos_++] - '0')) % 256;
    ++digits;
  }
  if (digits > kMostDigits + 1 || (digits == kMostDigits + 1 && pos_ < text_.size())) illegal();
  return value;
}

int TuneReader::needNumber(int low, int high) {
  skipBlanks();
  const std::optional<int> n = readNumber();
  if (!n || *n < low || *n > high) illegal();
  return *n;
}

int TuneReader::readDots() {
  int dots = 0;
  for (;;) {
    skipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != '.') return dots;
    ++pos_;
    ++dots;
  }
}

}  // namespace homeport
