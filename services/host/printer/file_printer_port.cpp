#include "file_printer_port.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace homeport {

std::unique_ptr<FilePrinterPort> FilePrinterPort::open(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot open the printer file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<FilePrinterPort>(new FilePrinterPort(fd));
}

FilePrinterPort::~FilePrinterPort() { ::close(fd_); }

PortStatus FilePrinterPort::send(std::uint8_t byte) {
  for (;;) {
    const ssize_t n = ::write(fd_, &byte, 1);
    if (n == 1) return {};
    if (n < 0 && errno == EINTR) continue;
    return PortStatus{.ioError = true};
  }
}

}  // namespace homeport
