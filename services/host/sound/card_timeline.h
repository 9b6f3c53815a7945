// card_timeline: the card's own timeline of samples for a sound card whose clock is not
// the machine's. It keeps the machine's sound and the card's samples in step for a run
// of any length, knowing nothing of SDL: the card (sound_card.h) only asks it for samples.
//
// Implemented features:
//   [x] the card's own timeline: its samples one after another, each part an exact
//       number of samples long, so that no part is lost or cut short and every
//       pitch is exact in the card's samples, whatever the card's clock does
//   [x] each part placed as it starts on the machine, joined to the part before it
//       when it begins exactly where that one ended with no cut between
//   [x] the pace of a live clock while sound plays: the moment the card will have
//       played up to a program time (the card's progress measured at each of its
//       requests), so that a note's end comes when the card has played it while the
//       program's times stay those of a headless run
//   [x] a part after silence placed a fixed lead ahead of the card, from its latest
//       request: the correction for a card that runs fast or slow slips only inside
//       silences
//   [x] its figures: the latency from a part's start to the request that renders
//       its first sample, and the drift between the machine and the card
//   [x] a card that rests in silence: after kRestAfter of it, with nothing placed
//       ahead, the card may stop asking (its device closed, its thread asleep); a
//       resting card paces nothing, the wall does; a part started then wakes it,
//       placed the same lead ahead of the moment it woke, where the card's next
//       request begins
//   [ ] a part reaches the card only when the program reaches its start: one that a
//       program far behind its pace reaches after the card has played past it
//       begins there, late (whole, and in tune)
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "clock.h"
#include "sound.h"
#include "square_wave.h"

namespace homeport {

// Two clocks meet here: the program's time, in which the machine's sound parts begin
// and end exactly as headless, and the monotonic clock, on which the card's requests
// come. A part is placed on the card's time (tau) as it starts.
class CardTimeline final : public SoundSink, public ClockPace {
 public:
  // A card asking for `request` samples at a time at `sampleRate`; `monotonic` reads
  // the monotonic clock (the live clock's, in its units). A part after silence is
  // placed this far ahead of the card's latest request: one request, the step's taps,
  // and room for a late wake-up of the card's thread.
  CardTimeline(int sampleRate, int request, std::function<Time()> monotonic, double amplitude);

  Time lead() const { return lead_; }

  // The silence, in the card's time past the last sound placed, after which the card
  // may rest.
  static constexpr Time kRestAfter = 3 * kUnitsPerSecond / 2;
  // Whether the card, at its latest request, has played kRestAfter of silence with
  // nothing placed ahead of it, and so may stop asking.
  bool mayRest() const;
  // The card stops asking after its latest request: its requests until it is woken
  // take nothing from the timeline (they are a closing device's, never heard).
  void rest();
  // The card could not be woken: it rests again, and what was placed for it since is
  // dropped, so that the next part does not wait behind it.
  void lost();
  bool resting() const { return resting_; }
  // True once after a part started while the card rested: the card must ask again.
  // Its next request is taken to come at the moment the part woke it.
  bool takeWakeUp();

  // The card asks for the next `count` samples at monotonic time `now`.
  void fill(std::int16_t* out, std::size_t count, Time now);

  // A part begins at program time `start`: it goes on the card now.
  void partStarted(Time start, const SoundPart& part) override;
  // The sound stops at program time `at`.
  void cut(Time at) override;
  // When the card will have played up to program time `t`, less the lead: for a `t`
  // inside the sound placed on the card since it last fell silent.
  std::optional<Time> dueAt(Time t) override;

  void setAmplitude(double amplitude) { wave_.setAmplitude(amplitude); }

  // The figures of the run so far, over the sounding parts that have been rendered.
  struct Figures {
    int parts = 0;
    double latestLatencyMs = 0;  // the largest: part start to the request rendering it
    double meanLatencyMs = 0;
    // (card time of the first sample − the part's start), on the monotonic clock, of
    // the first part and the last
    double firstLeadMs = 0;
    double lastLeadMs = 0;
    double cardRate = 0;  // the card's samples per second of the monotonic clock
  };
  Figures figures() const;

 private:
  // The monotonic time at which the card will ask for the sample at card time `tau`,
  // and the inverse, from its latest request and its measured rate.
  Time machineTimeOf(Time tau) const;
  Time cardTimeOf(Time machine) const;

  SquareWave wave_;
  std::function<Time()> monotonic_;
  Time lead_;
  Time requestAt_;       // monotonic time of the card's latest request
  Time requestTau_ = 0;  // card time of the first sample it asked for then
  double ratio_ = 1.0;   // monotonic time per card time
  struct Mark {
    Time at, tau;
  };
  std::deque<Mark> marks_;  // requests at least kMarkEvery apart, for the rate

  Time lastEndTau_ = 0;  // card time at which the last part placed runs out
  bool resting_ = false;
  bool wakeUp_ = false;
  // The stretch of sound on the card since it last fell silent or was re-placed: from
  // program time runStart_ (card time runTau_) to runEnd_, one program unit a card unit.
  bool placed_ = false;
  bool cutSince_ = false;
  Time runStart_ = 0;
  Time runTau_ = 0;
  Time runEnd_ = 0;
  struct Placed {
    Time startedAt, tau;  // the monotonic moment it was placed, its card time
  };
  std::deque<Placed> waiting_;  // sounding parts placed, not yet rendered
  Figures figures_;
  double latencySumMs_ = 0;
};

}  // namespace homeport
