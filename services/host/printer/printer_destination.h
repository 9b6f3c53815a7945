// printer_destination: where the printer's output goes, as the command line chooses it.
//
// Implemented features:
//   [x] --printer FILE: the file, appended; a FIFO, a pipe or a device that takes a
//       stream of bytes (/dev/null) as well
//   [x] --printer none: the machine has no printer port
//   [x] --printer device:PATH: a real printer through the Linux printer driver;
//       character devices only
//   [x] no --printer: printer.txt in homeport/ of the user's state directory
//       ($XDG_STATE_HOME, else ~/.local/state), its folders made with mode 0700, the
//       folder refused when it is another user's or writable by others, the file
//       never opened through a symbolic link; opened at the first character printed,
//       with a notice of where that is
//   [x] pdf:FILE checked as a file replaced whole (paper/ draws and writes it), a
//       cups:QUEUE's name checked for what no queue is called
//   [x] the destination checked before the run makes or changes any file
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "printer_faults.h"
#include "printer_port.h"
#include "timing.h"

namespace homeport {

// The printer file when no destination is given. A relative $XDG_STATE_HOME is
// ignored, as the XDG conventions say. Empty when no home directory is known either.
std::string defaultPrinterFile();

// Why the --printer option (nullopt when it is not given) cannot be used, checked
// without making or changing anything; empty when it can.
std::string checkPrinterDestination(const std::optional<std::string>& option);

// Where the printer's lines go, in words for a person (the window's panel): the
// file, the device, no port, or the default file and its separators.
std::string printerDestinationText(const std::optional<std::string>& option);

// The heading of a live run's lines in the default file, in the printer's own line
// ends: "\r\n==== homepanel  12-22-2026 10:15:30 ====\r\n".
std::string runSeparator(std::string_view program, const WallTime& at);

// The port for the --printer option (nullopt: the default file, opened now). "none"
// gives nullptr with `error` left empty; any failure gives nullptr and the reason in
// `error`. The default file sets `noticeForStderr` to say where the output goes.
// `program` names the run in the messages of later failures.
std::unique_ptr<PrinterPort> openPrinterPort(std::optional<std::string> option, std::string& error,
                                             std::string& noticeForStderr, const std::string& program = "homeport",
                                             Stalls stalls = Stalls::answerBusy);

// The default file as a port that opens it at the first character printed, so that
// a program that never prints leaves no file and says nothing of it. A file that
// cannot be opened then is told on standard error and is a Device Fault. A
// `separator` goes out before the first character (a live run's heading).
std::unique_ptr<PrinterPort> firstUseDefaultPort(const std::string& program, Stalls stalls,
                                                 std::optional<std::string> separator = std::nullopt);

}  // namespace homeport
