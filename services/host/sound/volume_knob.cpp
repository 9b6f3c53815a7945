#include "volume_knob.h"

#include <algorithm>

namespace homeport {

namespace {
constexpr double kLoudest = 24000.0;  // full volume, with room for the steps' ripple
}  // namespace

double amplitudeOf(int volume) {
  const double share = std::clamp(volume, 0, 100) / 100.0;
  return kLoudest * share * share;
}

std::optional<std::string> turnVolume(std::string_view key, VolumeKnob* knob) {
  // Ctrl+F8, Ctrl+F9 and Ctrl+F10: the code 0 and the scan codes 101, 102 and 103.
  if (key.size() != 2 || key[0] != '\0') return std::nullopt;
  const auto scan = static_cast<unsigned char>(key[1]);
  if (scan < 101 || scan > 103) return std::nullopt;
  if (knob == nullptr) return std::string("no sound device: no volume to turn");
  if (scan == 101) return knob->toggleMute() ? std::string("sound muted (Ctrl+F8 gives it back)") : "sound back";
  const int volume = knob->changeVolume(scan == 102 ? -kVolumeStep : kVolumeStep);
  return "volume " + std::to_string(volume) + " of 100";
}

}  // namespace homeport
