#include "printer_faults.h"

#include <poll.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace homeport {

namespace {

// The one table from what the system says to what the printer answers. A failure
// not in it is an input/output error of the printer (Device Fault).
struct FaultRule {
  int error;
  bool onPrinterDevice;  // the rule holds only for a printer driver
  bool onStream;         // ... only for a file, pipe, FIFO or other device
  PortStatus status;
  const char* meaning;
};
constexpr PortStatus kBusy{.busy = true};
constexpr PortStatus kIoError{.ioError = true};
constexpr PortStatus kPaperEnd{.ioError = true, .paperEnd = true};
constexpr std::array<FaultRule, 6> kRules{{
    {EAGAIN, true, true, kBusy, "the destination takes nothing more for now"},
    // Opening a FIFO for writing, without waiting, finds no reader.
    {ENXIO, false, true, kBusy, "no reader has the FIFO open"},
    {EPIPE, true, true, kIoError, "the reader has gone"},
    // The parallel port driver says "no space" for a printer out of paper.
    {ENOSPC, true, false, kPaperEnd, "the printer is out of paper"},
    {ENOSPC, false, true, kIoError, "the disk is full"},
    // ulimit -f, or the most a file system holds in one file.
    {EFBIG, false, true, kIoError, "the file has reached its size limit"},
}};

// Between two tries at a stalled destination in real time.
constexpr int kStallPollMillis = 20;

}  // namespace

PrinterFault faultFor(int error, Destination destination) {
  if (error == EWOULDBLOCK) error = EAGAIN;
  const bool onDevice = destination == Destination::printerDevice;
  const std::string system = std::strerror(error);
  for (const FaultRule& r : kRules) {
    if (r.error == error && (onDevice ? r.onPrinterDevice : r.onStream)) {
      return {r.status, std::string(r.meaning) + " (" + system + ")"};
    }
  }
  return {kIoError, system};
}

void TroubleReport::tell(const std::string& reason) {
  if (reason == last_) return;
  last_ = reason;
  std::fprintf(stderr, "%s: printer %s: %s\n", program_.c_str(), destination_.c_str(), reason.c_str());
}

PortStatus retryInRealTime(const std::function<PortStatus()>& attempt, const std::function<int()>& readyFd,
                           Time timeOutUnits) {
  using Clock = std::chrono::steady_clock;
  const auto timeOut = std::chrono::milliseconds(timeOutUnits / kUnitsPerMilli);
  const auto start = Clock::now();
  PortStatus status = attempt();
  // A printer device may be writable and still busy (off line): then the poll would
  // return at once every time, so the next wait is a plain pause.
  bool writableButBusy = false;
  while (status.busy) {
    if (Clock::now() - start >= timeOut) return PortStatus{.timeOut = true};
    // A signal cuts the wait short; the run then ends by that signal's own course.
    const int fd = readyFd();
    if (fd >= 0 && !writableButBusy) {
      pollfd p{fd, POLLOUT, 0};
      writableButBusy = ::poll(&p, 1, kStallPollMillis) > 0;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(kStallPollMillis));
      writableButBusy = false;
    }
    status = attempt();
  }
  return status;
}

}  // namespace homeport
