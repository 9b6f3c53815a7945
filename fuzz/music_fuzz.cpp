// The music language and the sound timeline from any tune text: every part a note
// the speaker can play (a whole Hz of the note range, or silence, for 1-65535 ticks),
// the settings in their ranges, the parts end to end on the sound clock with no gap
// and no overlap, and any fault "Illegal function call".
#include <cstdint>
#include <string_view>
#include <vector>

#include "errors.h"
#include "music.h"
#include "property.h"
#include "sound.h"

namespace {

using homeport::fuzz::require;

// The lowest and highest notes: C of octave 0 and B of octave 6.
constexpr int kLowestHz = 65;
constexpr int kHighestHz = 7902;

// The sound's clock for a tune played alone: each wait jumps to its end.
struct JumpingClock final : homeport::SoundClock {
  homeport::Time now() override { return at; }
  bool waitUntil(homeport::Time t) override {
    if (t > at) at = t;
    return true;
  }
  homeport::Time at = 0;
};

struct Heard final : homeport::SoundSink {
  void partStarted(homeport::Time start, const homeport::SoundPart& part) override { parts.push_back({start, part}); }
  struct Part {
    homeport::Time start;
    homeport::SoundPart part;
  };
  std::vector<Part> parts;
};

void checkPart(const homeport::SoundPart& p) {
  require(p.hz == 0 || (p.hz >= kLowestHz && p.hz <= kHighestHz), "a part's pitch is a note or silence");
  require(p.ticks >= 1 && p.ticks <= 65535, "a part lasts 1-65535 ticks");
}

void checkSettings(const homeport::TuneSettings& s) {
  require(s.tempo >= 32 && s.tempo <= 255, "tempo 32-255");
  require(s.octave >= 0 && s.octave <= 6, "octave 0-6");
  require(s.length >= 1 && s.length <= 64, "length 1-64");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view tune(reinterpret_cast<const char*>(data), size);

  // The reader alone.
  homeport::TuneSettings settings;
  std::vector<homeport::SoundPart> read;
  try {
    homeport::TuneReader reader(tune, settings);
    while (const auto part = reader.next()) {
      checkPart(*part);
      read.push_back(*part);
    }
  } catch (const homeport::ServiceError& e) {
    require(e.code() == homeport::err::kIllegalFunctionCall, "a tune's only fault is Illegal function call");
  }
  checkSettings(settings);

  // The same tune on the sound's timeline: the same parts, in a row.
  JumpingClock clock;
  homeport::Sound sound(clock);
  Heard heard;
  sound.addSink(&heard);
  try {
    sound.playTune(tune);
  } catch (const homeport::ServiceError& e) {
    require(e.code() == homeport::err::kIllegalFunctionCall, "a tune's only fault is Illegal function call");
  }
  sound.catchUp(sound.end());
  require(sound.waiting() == 0, "every part has begun by the end of the sound");
  require(heard.parts.size() == read.size(), "the timeline plays every part the reader gives");
  for (std::size_t i = 0; i < heard.parts.size(); ++i) {
    require(heard.parts[i].part == read[i], "the timeline plays the reader's parts in order");
    if (i > 0) {
      const auto& before = heard.parts[i - 1];
      require(heard.parts[i].start == before.start + before.part.ticks * homeport::kSoundTick,
              "each part starts as the one before it ends");
    }
  }
  return 0;
}
