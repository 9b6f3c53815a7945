#include "device_printer_port.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace homeport {

PortStatus decodeLpStatus(int lines) {
  PortStatus s;
  s.ioError = (lines & LP_PERRORP) == 0;  // the error line is active low
  s.paperEnd = (lines & LP_POUTPA) != 0;
  const bool offLine = (lines & LP_PSELECD) == 0;
  s.busy = !s.ioError && (offLine || s.paperEnd);
  return s;
}

namespace {

// What the status lines say, for the message of a time-out or a fault.
std::string statusReason(const PortStatus& s) {
  if (s.ioError && s.paperEnd) return "the printer reports paper out";
  if (s.ioError) return "the printer reports an error";
  if (s.paperEnd) return "the printer reports paper out (no error line)";
  return "the printer is off line";
}

}  // namespace

std::unique_ptr<DevicePrinterPort> DevicePrinterPort::open(const std::string& path, std::string& error,
                                                           const std::string& program, Stalls stalls) {
  auto fail = [&](const std::string& why) {
    error = "cannot use the printer device " + path + ": " + why;
    return nullptr;
  };
  // Checked before opening: opening a FIFO or a tape has effects of its own.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(std::strerror(errno));
  if (!S_ISCHR(st.st_mode)) return fail("not a character device (a file or a FIFO is given without device:)");
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(std::strerror(errno));
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
    ::close(fd);
    return fail("not a character device");
  }
  return std::unique_ptr<DevicePrinterPort>(new DevicePrinterPort(fd, path, program, stalls));
}

DevicePrinterPort::DevicePrinterPort(int fd, const std::string& path, const std::string& program, Stalls stalls)
    : fd_(fd), stalls_(stalls), report_(program, "device:" + path) {}

DevicePrinterPort::~DevicePrinterPort() { ::close(fd_); }

void DevicePrinterPort::initialise() {
  // Only the parallel port driver can pulse the line; the others refuse the request.
  (void)::ioctl(fd_, LPRESET);
}

PortStatus DevicePrinterPort::send(std::uint8_t byte) {
  if (stalls_ == Stalls::answerBusy) return attempt(byte);
  const PortStatus s = retryInRealTime([this, byte] { return attempt(byte); }, [this] { return fd_; });
  if (s.timeOut) timedOut();
  return s;
}

PortStatus DevicePrinterPort::attempt(std::uint8_t byte) {
  if (statusKnown_) {
    int lines = 0;
    if (::ioctl(fd_, LPGETSTATUS, &lines) == 0) {
      const PortStatus s = decodeLpStatus(lines);
      if (s.ioError || s.busy) {
        stalledBy_ = statusReason(s);
        if (s.ioError) report_.tell(stalledBy_);
        return s;
      }
    } else if (errno == ENOTTY || errno == EINVAL) {
      statusKnown_ = false;
    } else {
      return fault(errno);
    }
  }
  for (;;) {
    const ssize_t n = ::write(fd_, &byte, 1);
    if (n == 1) {
      report_.clear();
      return {};
    }
    if (n < 0 && errno == EINTR) continue;
    return fault(n < 0 ? errno : EAGAIN);
  }
}

// A failed request: the driver's "no space" is the paper end only for a driver that
// answers the printer's status request; any other device is merely full.
PortStatus DevicePrinterPort::fault(int error) {
  const PrinterFault f = faultFor(error, statusKnown_ ? Destination::printerDevice : Destination::stream);
  if (f.status.busy) {
    stalledBy_ = f.reason;
  } else {
    report_.tell(f.reason);
  }
  return f.status;
}

void DevicePrinterPort::timedOut() {
  report_.tell("took nothing within the printer's time-out of " + std::to_string(Printer::kTimeOut / kUnitsPerSecond) +
               " s: " + stalledBy_);
}

}  // namespace homeport
