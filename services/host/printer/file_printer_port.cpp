#include "file_printer_port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace homeport {

namespace {

constexpr char kLineFeed = 10;
constexpr int kWriteFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;

}  // namespace

std::unique_ptr<FilePrinterPort> FilePrinterPort::open(const std::string& path, std::string& error,
                                                       const std::string& program, Stalls stalls) {
  auto fail = [&](const std::string& why) {
    error = "cannot use the printer file " + path + ": " + why;
    return nullptr;
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
    // Opened at the first line: a FIFO without a reader cannot be opened for
    // writing without waiting, and its reader may well start after the program.
    const int fd = ::open(path.c_str(), kWriteFlags);
    if (fd < 0 && errno != ENXIO) return fail(std::strerror(errno));
    return std::unique_ptr<FilePrinterPort>(new FilePrinterPort(fd, path, true, program, stalls));
  }
  const int fd = ::open(path.c_str(), kWriteFlags | O_CREAT, 0666);
  if (fd < 0) return fail(std::strerror(errno));
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    ::close(fd);
    return fail("not a file, a FIFO or a character device");
  }
  return std::unique_ptr<FilePrinterPort>(new FilePrinterPort(fd, path, S_ISFIFO(st.st_mode), program, stalls));
}

std::unique_ptr<FilePrinterPort> FilePrinterPort::adopt(int fd, const std::string& path, const std::string& program,
                                                        Stalls stalls) {
  return std::unique_ptr<FilePrinterPort>(new FilePrinterPort(fd, path, false, program, stalls));
}

FilePrinterPort::FilePrinterPort(int fd, const std::string& path, bool fifo, const std::string& program, Stalls stalls)
    : fd_(fd), path_(path), fifo_(fifo), stalls_(stalls), report_(program, path) {}

FilePrinterPort::~FilePrinterPort() {
  flush();
  if (fd_ >= 0) ::close(fd_);
}

bool FilePrinterPort::openFifo() {
  fd_ = ::open(path_.c_str(), kWriteFlags);
  return fd_ >= 0;
}

PortStatus FilePrinterPort::send(std::uint8_t byte) {
  pending_.push_back(static_cast<char>(byte));
  if (byte != kLineFeed) return {};
  const PortStatus status =
      stalls_ == Stalls::waitInRealTime ? retryInRealTime([this] { return drain(); }, [this] { return fd_; }) : drain();
  // The line feed is not taken: the printer offers it again, or gives up.
  if (status.busy || status.timeOut) pending_.pop_back();
  if (status.timeOut) timedOut();
  return status;
}

PortStatus FilePrinterPort::drain() {
  if (fd_ < 0 && fifo_ && !openFifo()) {
    const PrinterFault f = faultFor(errno, Destination::stream);
    if (f.status.busy) {
      stalledBy_ = f.reason;
      return f.status;
    }
    report_.tell("cannot open: " + f.reason);
    pending_.clear();
    return f.status;
  }
  off_t lineStart = -1;  // where the line began in a file that took only part of it
  while (!pending_.empty()) {
    const ssize_t n = ::write(fd_, pending_.data(), pending_.size());
    if (n > 0) {
      if (lineStart < 0 && static_cast<std::size_t>(n) < pending_.size()) {
        // Appended, the write ends where the file's offset now stands.
        const off_t end = ::lseek(fd_, 0, SEEK_CUR);
        if (end >= n) lineStart = end - n;
      }
      pending_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const PrinterFault f = faultFor(n < 0 ? errno : EAGAIN, Destination::stream);
    if (f.status.busy) {
      stalledBy_ = f.reason;
      return f.status;
    }
    // A line that cannot be written is dropped, so that the next does not carry it.
    if (lineStart >= 0) takeBack(lineStart);
    report_.tell(f.reason);
    pending_.clear();
    return f.status;
  }
  report_.clear();
  return {};
}

// A full disk or the size limit may take the start of a line and refuse the rest:
// the start goes again, so that the paper holds whole lines only. Not when another
// run has printed after it meanwhile, whose lines would go too.
void FilePrinterPort::takeBack(off_t lineStart) {
  struct stat st {};
  const off_t end = ::lseek(fd_, 0, SEEK_CUR);
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == end) (void)::ftruncate(fd_, lineStart);
}

void FilePrinterPort::flush() {
  if (!pending_.empty()) (void)drain();
}

void FilePrinterPort::timedOut() {
  report_.tell("took nothing within the printer's time-out of " + std::to_string(Printer::kTimeOut / kUnitsPerSecond) +
               " s: " + stalledBy_);
}

}  // namespace homeport
