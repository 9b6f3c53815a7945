#include "card_timeline.h"

#include <algorithm>
#include <utility>

namespace homeport {

namespace {
// Room for the card's thread to wake up late, beyond one request and the taps.
constexpr Time kLateWakeUp = 8 * kUnitsPerMilli;
// The card's rate is measured over its requests of the last ten seconds or so.
constexpr Time kMarkEvery = kUnitsPerSecond / 4;
constexpr Time kMarksSpan = 10 * kUnitsPerSecond;
constexpr Time kShortestSpan = kUnitsPerSecond / 2;

double millis(Time t) { return static_cast<double>(t) / static_cast<double>(kUnitsPerMilli); }
}  // namespace

CardTimeline::CardTimeline(int sampleRate, int request, std::function<Time()> monotonic, double amplitude)
    : wave_(sampleRate, amplitude),
      monotonic_(std::move(monotonic)),
      lead_(static_cast<Time>(request) * kUnitsPerSecond / sampleRate +
            static_cast<Time>(SquareWave::kTaps) * kUnitsPerSecond / sampleRate + kLateWakeUp),
      requestAt_(monotonic_()) {
  figures_.cardRate = sampleRate;
}

Time CardTimeline::machineTimeOf(Time tau) const {
  return requestAt_ + static_cast<Time>(static_cast<double>(tau - requestTau_) * ratio_);
}

Time CardTimeline::cardTimeOf(Time machine) const {
  return requestTau_ + static_cast<Time>(static_cast<double>(machine - requestAt_) / ratio_);
}

bool CardTimeline::mayRest() const { return !resting_ && waiting_.empty() && requestTau_ >= lastEndTau_ + kRestAfter; }

void CardTimeline::rest() { resting_ = true; }

void CardTimeline::lost() {
  const Time at = std::min(lastEndTau_, std::max(wave_.drawnUntil(), wave_.timeOfSample(wave_.nextSample())));
  wave_.cut(at);
  lastEndTau_ = at;
  cutSince_ = true;
  waiting_.clear();
  resting_ = true;
}

bool CardTimeline::takeWakeUp() { return std::exchange(wakeUp_, false); }

void CardTimeline::partStarted(Time start, const SoundPart& part) {
  const Time now = monotonic_();
  if (resting_) {
    // The card starts again from the sample after the last it played, as if asking
    // for it now; its rate is its crystal's and stays, but the span of its rest is
    // none of its playing.
    resting_ = false;
    wakeUp_ = true;
    requestAt_ = now;
    requestTau_ = wave_.timeOfSample(wave_.nextSample());
    marks_.clear();
  }
  const bool joined = placed_ && !cutSince_ && start == runEnd_;
  Time tau = joined ? lastEndTau_ : std::max(cardTimeOf(now + lead_), lastEndTau_);
  // A program so far behind that the card has played past the join goes on where the
  // card is: the part begins late there, whole.
  tau = std::max(tau, wave_.drawnUntil());
  if (!joined || tau != lastEndTau_) {
    runStart_ = start;
    runTau_ = tau;
  }
  const Time length = part.ticks * kSoundTick;
  if (part.hz > 0) {
    wave_.add(tau, tau + length, part.hz);
    waiting_.push_back(Placed{now, tau});
  }
  lastEndTau_ = tau + length;
  runEnd_ = start + length;
  placed_ = true;
  cutSince_ = false;
}

std::optional<Time> CardTimeline::dueAt(Time t) {
  if (resting_ || !placed_ || t < runStart_ || t > runEnd_) return std::nullopt;
  return machineTimeOf(runTau_ + (t - runStart_)) - lead_;
}

void CardTimeline::cut(Time at) {
  const Time inRun = runTau_ + std::clamp(at, runStart_, runEnd_) - runStart_;
  const Time tau = std::clamp(inRun, std::min(wave_.drawnUntil(), lastEndTau_), lastEndTau_);
  wave_.cut(tau);
  lastEndTau_ = tau;
  runEnd_ = std::min(runEnd_, std::max(at, runStart_));
  cutSince_ = true;
  while (!waiting_.empty() && waiting_.back().tau >= tau) waiting_.pop_back();
}

void CardTimeline::fill(std::int16_t* out, std::size_t count, Time now) {
  if (resting_) {
    std::fill_n(out, count, std::int16_t{0});
    return;
  }
  requestAt_ = now;
  requestTau_ = wave_.timeOfSample(wave_.nextSample());
  if (marks_.empty() || now - marks_.back().at >= kMarkEvery) marks_.push_back(Mark{now, requestTau_});
  while (marks_.size() > 2 && marks_.front().at < now - kMarksSpan) marks_.pop_front();
  const Mark& oldest = marks_.front();
  if (requestTau_ - oldest.tau >= kShortestSpan) {
    // A card more than a fifth off is not measured right: keep to what is plausible.
    ratio_ =
        std::clamp(static_cast<double>(now - oldest.at) / static_cast<double>(requestTau_ - oldest.tau), 0.8, 1.25);
    figures_.cardRate = wave_.sampleRate() / ratio_;
  }

  const Time blockEnd = wave_.timeOfSample(wave_.nextSample() + static_cast<std::int64_t>(count));
  while (!waiting_.empty() && waiting_.front().tau < blockEnd) {
    const Placed p = waiting_.front();
    waiting_.pop_front();
    const double latency = millis(now - p.startedAt);
    const double lead = millis(machineTimeOf(p.tau) - p.startedAt);
    if (figures_.parts == 0) figures_.firstLeadMs = lead;
    figures_.lastLeadMs = lead;
    figures_.latestLatencyMs = std::max(figures_.latestLatencyMs, latency);
    latencySumMs_ += latency;
    ++figures_.parts;
    figures_.meanLatencyMs = latencySumMs_ / figures_.parts;
  }
  wave_.render(out, count);
}

CardTimeline::Figures CardTimeline::figures() const { return figures_; }

}  // namespace homeport
