// square_wave: the speaker's square wave as samples, band-limited, for the sound card
// and the WAV file alike.
//
// Implemented features:
//   [x] parts on a timeline of the wave's own (machine time for a file, the card's
//       time for a card), each an exact number of time units long
//   [x] band-limited steps: every edge of the ideal wave is drawn as a windowed-sinc
//       step (64 taps, Kaiser window), so that no harmonic above half the sample
//       rate folds back more than about 80 dB below the note
//   [x] a note that follows a note of the same frequency keeps the wave's phase; a
//       new frequency takes effect at the next half-period boundary, as a timer that
//       is reprogrammed while it counts; a note after silence starts high
//   [x] silence between notes at rest (0), a part cut short stops at the cut
//   [x] volume as a scale of the samples, changed at any time
//   [ ] no model of the speaker cone itself: its edges are ideal steps
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "timing.h"

namespace homeport {

// Time × sample rate overflows 64 bits after about two days at 44.1 kHz.
__extension__ typedef __int128 WideTime;

class SquareWave {
 public:
  // Taps of each band-limited step; the wave is drawn this many samples ahead.
  static constexpr int kTaps = 64;

  explicit SquareWave(int sampleRate, double amplitude = 6000.0);

  int sampleRate() const { return sampleRate_; }
  void setAmplitude(double amplitude) { amplitude_ = amplitude; }
  double amplitude() const { return amplitude_; }

  // A sounding part from `start` to `end` on the wave's timeline. Parts come in
  // order; one that begins where the one before ended is joined to it. A part that
  // would begin before what has been drawn already begins there instead.
  void add(Time start, Time end, int hz);
  // The part sounding at `at` ends there and later ones are dropped (not before
  // what has been drawn).
  void cut(Time at);

  // The next `count` samples.
  void render(std::int16_t* out, std::size_t count);

  // The index of the next sample, and the time of sample n.
  std::int64_t nextSample() const { return next_; }
  Time timeOfSample(std::int64_t n) const;
  // The first time whose edges may still be added or changed: what lies before has
  // been drawn into the samples.
  Time drawnUntil() const { return drawnUntil_; }
  // When the last part ends (0 when there was none).
  Time end() const { return parts_.empty() ? lastEnd_ : parts_.back().end; }

 private:
  struct Part {
    Time start, end;
    int hz;
  };

  // Adds the steps of the ideal wave before `until` to the taps still to be summed.
  void drawEdgesUntil(Time until);
  void step(Time at, double change);
  Time edgeTime(std::int64_t k) const;

  int sampleRate_;
  double amplitude_;
  std::deque<Part> parts_;
  Time lastEnd_ = 0;

  // The ideal wave: its level (-1, 0 or 1), and while it sounds the edge sequence
  // edgeAnchor_ + k × half a period of edgeHz_.
  int level_ = 0;
  Time edgeAnchor_ = 0;
  int edgeHz_ = 0;
  std::int64_t edgeIndex_ = 0;  // of the next edge
  int pendingHz_ = 0;           // taken up at the next edge
  Time drawnUntil_ = 0;

  // Each step adds kTaps weights to the samples around it; the samples are their
  // running sum. The ring holds the weights of the samples not yet given out.
  std::vector<double> ring_;
  std::int64_t next_ = 0;
  std::int64_t busyUntil_ = 0;  // no weights at or after this sample
  double sum_ = 0.0;
};

}  // namespace homeport
