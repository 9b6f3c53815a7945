#include "device_printer_port.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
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

std::unique_ptr<DevicePrinterPort> DevicePrinterPort::open(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open the printer device " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<DevicePrinterPort>(new DevicePrinterPort(fd));
}

DevicePrinterPort::~DevicePrinterPort() { ::close(fd_); }

void DevicePrinterPort::initialise() {
  // Only the parallel port driver can pulse the line; the others refuse the request.
  (void)::ioctl(fd_, LPRESET);
}

PortStatus DevicePrinterPort::send(std::uint8_t byte) {
  if (statusKnown_) {
    int lines = 0;
    if (::ioctl(fd_, LPGETSTATUS, &lines) == 0) {
      const PortStatus s = decodeLpStatus(lines);
      if (s.ioError || s.busy) return s;
    } else if (errno == ENOTTY || errno == EINVAL) {
      statusKnown_ = false;
    } else {
      return PortStatus{.ioError = true};
    }
  }
  for (;;) {
    const ssize_t n = ::write(fd_, &byte, 1);
    if (n == 1) return {};
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return PortStatus{.busy = true};
    if (errno == EINTR) continue;
    // The parallel port driver says "no space" for a printer out of paper.
    if (errno == ENOSPC) return PortStatus{.ioError = true, .paperEnd = true};
    return PortStatus{.ioError = true};
  }
}

}  // namespace homeport
