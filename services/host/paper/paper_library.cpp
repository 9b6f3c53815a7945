// paper_library: homeport-paper.so's one entry, the table the programs find by name
// once they have opened it (live/live_libraries.h).
#include "live/live_libraries.h"
#include "paper_port.h"

namespace {

constexpr homeport::PaperLibrary kLibrary{homeport::kLiveInterface, homeport::openPaperPort, homeport::savePagesAsPdf};

}  // namespace

extern "C" __attribute__((visibility("default"))) const homeport::PaperLibrary* homeport_paper_library() {
  return &kLibrary;
}
