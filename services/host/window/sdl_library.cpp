// sdl_library: homeport-sdl.so's one entry, the table the programs find by name once
// they have opened it (live/live_libraries.h).
#include "live/live_libraries.h"
#include "sdl_host.h"
#include "sound/sound_card.h"

namespace {

std::unique_ptr<homeport::Host> openWindow(homeport::PanelSetup setup, homeport::ScriptPlayer* player,
                                           std::string& reason) {
  return homeport::SdlHost::open(std::move(setup), player, reason);
}

std::unique_ptr<homeport::CardSpeaker> openSoundCard(std::function<homeport::Time()> monotonic, int volume,
                                                     std::string& error) {
  return homeport::SoundCard::open(std::move(monotonic), volume, error);
}

constexpr homeport::SdlLibrary kLibrary{homeport::kLiveInterface, openWindow, openSoundCard};

}  // namespace

extern "C" __attribute__((visibility("default"))) const homeport::SdlLibrary* homeport_sdl_library() {
  return &kLibrary;
}
