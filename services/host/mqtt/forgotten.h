// forgotten: what --mqtt-forget emptied on the broker (forget.h), in a header of its
// own for the runner, which sees the bridge only through live/live_libraries.h.
#pragma once

#include <cstddef>

namespace homeport {

struct Forgotten {
  std::size_t configs = 0;   // discovery configs emptied
  std::size_t topics = 0;    // retained topics emptied under P/ID/
  bool panelOnline = false;  // its status said online: a panel that runs, or did not end cleanly
};

}  // namespace homeport
