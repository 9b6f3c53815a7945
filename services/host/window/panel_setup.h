// panel_setup: what the window's tool panel is told of the run at its start, in
// plain types, so that the runner can hand it over without seeing SDL.
#pragma once

#include <functional>
#include <string>

#include "program.h"

namespace homeport {

struct PanelSetup {
  std::string program;
  Wiring wiring;
  std::string printerDestination;  // the file or device, or why there is none
  // A line on what else the run is joined to (the house's broker); none: nothing.
  std::function<std::string()> attached;
};

}  // namespace homeport
