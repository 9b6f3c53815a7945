// printer_destination: where the printer's output goes, as the command line chooses it.
//
// Implemented features:
//   [x] --printer FILE: the file, appended
//   [x] --printer none: the machine has no printer port
//   [x] --printer device:PATH: a real printer through the Linux printer driver
//   [x] no --printer: printer.txt in homeport/ of the user's state directory
//       ($XDG_STATE_HOME, else ~/.local/state), its folders made as needed, and a
//       notice of where that is for the runner to show once
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "printer_port.h"

namespace homeport {

// The printer file when no destination is given. A relative $XDG_STATE_HOME is
// ignored, as the XDG conventions say. Empty when no home directory is known either.
std::string defaultPrinterFile();

// The port for the --printer option (nullopt when it is not given). "none" gives
// nullptr with `error` left empty; any failure gives nullptr and the reason in `error`.
// The default file sets `noticeForStderr` to say where the output goes.
std::unique_ptr<PrinterPort> openPrinterPort(std::optional<std::string> option, std::string& error,
                                             std::string& noticeForStderr);

}  // namespace homeport
