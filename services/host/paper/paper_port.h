// paper_port: the printer's lines made pages, in a PDF file or on a CUPS queue. The
// one way in to the library that draws them (cairo, fontconfig) and sends them
// (libcups); nothing of either shows here.
//
// Implemented features:
//   [x] pdf:FILE: each page written whole as it fills, the file replaced in one step
//       (a new file beside it, synced, renamed over it), so that a run killed at any
//       moment leaves a PDF of every completed page; the part-page too after a minute
//       of the program's time with nothing printed, and at the end
//   [x] cups:QUEUE, cups: the default queue: each page a job when it fills, after a
//       minute with nothing printed and at the end, as a PDF (or text, for a queue
//       that takes only text), sent on a thread of its own
//   [x] the queue's state as the printer's: stopped or paused is off line (the
//       character waits, and after the time-out Device Timeout); a queue that does
//       not exist or a server out of reach is Device Unavailable; a queue that refuses
//       the job is Device Fault; CUPS's own words on standard error
//   [x] a refused job's pages kept as a PDF in the default printer folder, and the
//       message says where
//   [x] the run's lines saved as pages at once (the window's "Save as PDF")
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "paper.h"
#include "printer/printer_faults.h"
#include "printer_port.h"
#include "timing.h"

namespace homeport {

class PaperPort : public PrinterPort {
 public:
  // The program's time at each input read: a part-page that has waited a minute with
  // nothing printed goes out then. On the program's clock, so that a headless run
  // closes its pages at the same lines on every machine.
  virtual void clockAt(Time now) = 0;
  // The queue and its state in words for a person ("office: ready"), safe from any
  // thread and after the port has gone; nothing for a file.
  virtual std::function<std::string()> queueWatch() const { return {}; }
};

struct PaperSetup {
  std::string destination;  // pdf:FILE, cups:QUEUE or cups:
  Paper paper;
  std::string program;  // names the run's messages and jobs
  Stalls stalls = Stalls::answerBusy;
  // Where the pages of a job that the queue refused are kept (the default printer
  // file's folder).
  std::string keptFolder;
  // A line on standard error, the program's name before it.
  std::function<void(const std::string&)> tell;
};

// The port for a pdf: or cups: destination; nullptr and the reason in `error` when it
// cannot be used (the font missing). A queue is not asked anything before the run:
// its state is the printer's, met at the first character.
std::unique_ptr<PaperPort> openPaperPort(const PaperSetup& setup, std::string& error);

// `lines` (without their line ends) as pages at `path`, replacing what is there in one
// step; false and the reason in `error` when it cannot be written.
bool savePagesAsPdf(const std::vector<std::string>& lines, const std::string& path, const Paper& paper,
                    std::string& error);

}  // namespace homeport
