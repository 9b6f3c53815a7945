// printer_faults: what the system says about a printer destination, in the printer's
// terms, and the line on standard error that names the destination and the reason.
//
// Implemented features:
//   [x] one table from a failed open or write to the printer's answer: busy (the
//       byte waits, and after the printer's time-out is a Device Timeout), an
//       input/output error (Device Fault) or paper end (Out of Paper)
//   [x] each new reason told once on standard error ("catdoor: printer out.txt: ..."),
//       so that a program that keeps printing into a dead pipe does not flood it
#pragma once

#include <functional>
#include <string>

#include "printer.h"
#include "printer_port.h"

namespace homeport {

// Where a write or an open failed: a printer driver's "no space" is its paper end,
// any other destination's is a full disk.
enum class Destination { stream, printerDevice };

// The printer's answer to a failed system call with `error` (an errno value), and
// the reason in words, such as "the reader has gone (Broken pipe)".
struct PrinterFault {
  PortStatus status;
  std::string reason;
};
PrinterFault faultFor(int error, Destination destination);

// The messages of one destination on standard error.
class TroubleReport {
 public:
  TroubleReport(std::string program, std::string destination)
      : program_(std::move(program)), destination_(std::move(destination)) {}
  // Tells `reason` unless it was the last thing told.
  void tell(const std::string& reason);
  // The destination works again: the next trouble is told even if it is the same.
  void clear() { last_.clear(); }
  const std::string& destination() const { return destination_; }

 private:
  std::string program_;
  std::string destination_;
  std::string last_;
};

// How a port meets a destination that keeps it busy. Live, it answers busy and the
// printer asks again on the machine's clock, which is the wall's. Headless, the
// virtual clock cannot measure how long the outside keeps the printer waiting, so
// the port waits in real time itself, up to the printer's time-out, and the virtual
// clock does not move: a slow reader changes nothing in the run.
enum class Stalls { answerBusy, waitInRealTime };

// Tries `attempt` again while it answers busy, for at most the printer's time-out of
// real time, waiting between tries for `readyFd()` to take bytes (or a short while
// when it is -1). A destination still busy at the end is a time-out.
PortStatus retryInRealTime(const std::function<PortStatus()>& attempt, const std::function<int()>& readyFd,
                           Time timeOut = Printer::kTimeOut);

}  // namespace homeport
