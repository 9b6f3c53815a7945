// volume_knob: the speaker's loudness as the hosts' keys turn it. The keys are
// chords that no program of the suite reads as its own (Ctrl with F8, F9, F10), so
// the window and the terminal take them before the program sees them.
//
// Implemented features:
//   [x] Ctrl+F8 mutes and unmutes, Ctrl+F9 turns down, Ctrl+F10 turns up, by 10
//   [x] a short text of the level for the host to show
//   [ ] no volume for the WAV file after the start: it keeps --volume
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace homeport {

// The volume at start: the level the speaker always had, about a fifth of full scale.
inline constexpr int kDefaultVolume = 50;
// The wave's amplitude for a volume of 0–100; loudness follows its square, as the ear
// hears it, so that each step of the keys sounds alike.
double amplitudeOf(int volume);

class VolumeKnob {
 public:
  virtual ~VolumeKnob() = default;
  // 0–100; returns the volume now.
  virtual int changeVolume(int by) = 0;
  // Returns true when muted now.
  virtual bool toggleMute() = 0;
};

// The step of one key.
inline constexpr int kVolumeStep = 10;

// When `key` (a key as the PC keyboard gives it) is a volume key, turns `knob` and
// returns what to show ("volume 60", "muted"); else nothing, and the key is the
// program's.
std::optional<std::string> turnVolume(std::string_view key, VolumeKnob* knob);

}  // namespace homeport
