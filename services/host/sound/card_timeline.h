// card_timeline: the card's own timeline of samples for a sound card whose clock is not
// the machine's. It keeps the machine's sound and the card's samples in step for a run
// of any length, knowing nothing of SDL: the card (sound_card.h) only asks it for samples.
//
// Implemented features:
//   [x] the card's own timeline: its samples one after another, each part an exact
//       number of samples long, so that no part is lost or cut short and every
//       pitch is exact in the card's samples, whatever the card's clock does
//   [x] a foreground note's wait ends when the card will have played the note (the
//       card's progress measured at each of its requests), so that the next note
//       joins it on the card without a gap, as on the speaker's own timer
//   [x] a part after silence placed a fixed lead ahead of the card, from its latest
//       request: the correction for a card that runs fast or slow slips only inside
//       silences
//   [x] its figures: the latency from a part's start to the request that renders
//       its first sample, and the drift between the machine and the card
//   [ ] background parts are placed when given, by the card's rate as then known
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "sound.h"
#include "square_wave.h"

namespace homeport {

class CardTimeline final : public SoundPacer {
 public:
  // A card asking for `request` samples at a time at `sampleRate`, opened at machine
  // time `openedAt`. A part after silence is placed this far ahead of the card's
  // latest request: one request, the step's taps, and room for a late wake-up of the
  // card's thread.
  CardTimeline(int sampleRate, int request, Time openedAt, double amplitude);

  Time lead() const { return lead_; }

  // The card asks for the next `count` samples at machine time `now`.
  void fill(std::int16_t* out, std::size_t count, Time now);

  Time place(Time start, const SoundPart& part, bool joined) override;
  Time lastEnd() override;
  void cut(Time at) override;

  void setAmplitude(double amplitude) { wave_.setAmplitude(amplitude); }

  // The figures of the run so far, over the sounding parts that have been rendered.
  struct Figures {
    int parts = 0;
    double latestLatencyMs = 0;  // the largest: part start to the request rendering it
    double meanLatencyMs = 0;
    // (card time of the first sample − machine start), of the first part and the last
    double firstLeadMs = 0;
    double lastLeadMs = 0;
    double cardRate = 0;  // the card's samples per second of the machine's clock
  };
  Figures figures() const;

 private:
  // The machine time at which the card will ask for the sample at card time `tau`,
  // and the inverse, from its latest request and its measured rate.
  Time machineTimeOf(Time tau) const;
  Time cardTimeOf(Time machine) const;

  SquareWave wave_;
  Time lead_;
  Time requestAt_;       // machine time of the card's latest request
  Time requestTau_ = 0;  // card time of the first sample it asked for then
  double ratio_ = 1.0;   // machine time per card time
  struct Mark {
    Time at, tau;
  };
  std::deque<Mark> marks_;  // requests at least kMarkEvery apart, for the rate

  Time lastEndTau_ = 0;  // card time at which the last part placed runs out
  struct Placed {
    Time start, tau;
  };
  std::deque<Placed> waiting_;  // sounding parts placed, not yet rendered
  Figures figures_;
  double latencySumMs_ = 0;
};

}  // namespace homeport
