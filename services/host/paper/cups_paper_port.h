// cups_paper_port: the printer whose paper is a CUPS queue, each page a job, the
// queue's state the printer's.
//
// Implemented features:
//   [x] cups:QUEUE, or cups: for the default queue (lpoptions -d, $PRINTER, the server's)
//   [x] each page a job when it fills, after a minute of the program's time with
//       nothing printed, at a printer fault and at the end: a one-page PDF, or the
//       page's text for a queue that takes no PDF
//   [x] every call to the server on a thread of its own, each connection and answer
//       given up after 5 s: the machine's thread waits only as the printer's states say
//   [x] the queue looked at twice a second: stopped or paused is off line (the
//       character waits; Device Timeout after the printer's time-out), one that does
//       not exist or a server out of reach is Device Unavailable, one that refuses jobs
//       is Device Fault, each told on standard error with CUPS's own words
//   [x] the pages of a job the queue refused kept as a PDF in the default printer
//       folder, the message saying where; the next character is a Device Fault
//   [x] the queue and its state in words, for the window's panel
//   [ ] no job is followed once the queue has taken it: what the printer does with
//       it afterwards (a jam, a cancel) is the queue's to tell
#pragma once

#include <memory>

#include "paper_port.h"

namespace homeport {

std::unique_ptr<PaperPort> openCupsPaperPort(const PaperSetup& setup, std::string& error);

}  // namespace homeport
