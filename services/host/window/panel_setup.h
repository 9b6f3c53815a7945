// panel_setup: what the window's tool panel is told of the run at its start, in
// plain types, so that the runner can hand it over without seeing SDL.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "program.h"

namespace homeport {

struct PanelSetup {
  std::string program;
  Wiring wiring;
  std::string printerDestination;  // the file or device, or why there is none
  // A line on what else the run is joined to (the house's broker); none: nothing.
  std::function<std::string()> attached;
  // The print queue and its state, when the printer is a CUPS queue; none or empty:
  // no line.
  std::function<std::string()> printerQueue = {};
  // The lines at `path` as pages, as pdf:FILE prints them; empty, or why not.
  std::function<std::string(const std::vector<std::string>& lines, const std::string& path)> savePaper = {};
};

}  // namespace homeport
