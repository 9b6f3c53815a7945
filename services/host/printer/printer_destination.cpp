/*
 * Turns the --printer option into a port to print on, a reason for refusing it, or words that
 * describe it. checkPrinterDestination looks without changing anything, and openPrinterPort runs
 * it again before it opens a destination that was named. With no option the output goes to a
 * default file in a private folder, opened either at once or, through a wrapper port, when the
 * first byte is sent. An empty `error` means that nothing failed, so a null port with an empty
 * `error` stands for having no printer port at all.
 */
#include "printer_destination.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "device_printer_port.h"
#include "file_printer_port.h"
#include "files/output_files.h"
#include "paper/paper.h"

namespace homeport {

namespace {

constexpr std::string_view kNone = "none";
constexpr std::string_view kDevicePrefix = "device:";

// A HOME that is unset or empty falls through to the password entry of the real user; the result
// is empty when that gives no folder either.
std::string homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return {};
}

// Makes every missing folder of `dir`; the XDG conventions ask for mode 0700.
bool makeFolders(const std::filesystem::path& dir, std::string& error) {
  // Grows by one part at a time: for /home/ann/.local/state it tries /, /home, /home/ann and so
  // on. EEXIST is the usual answer for the upper folders. It also comes back for a plain file in
  // the way, which the caller's O_DIRECTORY open then refuses.
  std::filesystem::path prefix;
  for (const auto& part : dir) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot make the folder " + prefix.string() + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// The folder of the default file must be the user's own and closed to others:
// anyone who can write in it could put a link there in place of the file.
bool isPrivateFolder(const struct stat& st, const std::string& dir, std::string& error) {
  if (!S_ISDIR(st.st_mode)) {
    error = dir + " is not a folder";
  } else if (st.st_uid != ::geteuid()) {
    error = "the folder " + dir + " belongs to another user; the printer file is not written there";
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    // Mode 0755 passes, since others may only read; 0775 has the group's write bit and is refused.
    // Each refusal fills `error`, which openDefaultFile relies on to tell it from a failed fstat.
    error = "the folder " + dir + " is writable by others; the printer file is not written there (chmod 700 it)";
  } else {
    return true;
  }
  return false;
}

// Opens the default file inside its private folder, never through a link.
int openDefaultFile(const std::string& path, std::string& error) {
  const std::filesystem::path file(path);
  const std::string dir = file.parent_path().string();
  if (!makeFolders(dir, error)) return -1;
  // The folder is held by descriptor, so that the one examined below is the one the file is opened
  // in, even if the path is made to lead elsewhere in between.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    error = "cannot open the folder " + dir + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(dirFd, &st) != 0 || !isPrivateFolder(st, dir, error)) {
    // Still empty only when fstat itself failed, provided the caller passed `error` in empty.
    // errno is read here before close can change it.
    if (error.empty()) error = "cannot read the folder " + dir + ": " + std::strerror(errno);
    ::close(dirFd);
    return -1;
  }
  // O_NOFOLLOW makes a link in the file's place fail with ELOOP, and O_NONBLOCK keeps a FIFO of
  // that name from holding up the open. Mode 0600 applies only to a file created here; an existing
  // one keeps its own.
  const int fd = ::openat(dirFd, file.filename().c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  // Saved because the close that follows may overwrite errno.
  const int openError = errno;
  ::close(dirFd);
  if (fd < 0) {
    error = "cannot open the printer file " + path + ": " +
            (openError == ELOOP ? std::string("it is a symbolic link") : std::strerror(openError));
    return -1;
  }
  // The open can also succeed on a device or on a FIFO that has a reader, so the type is checked
  // on the descriptor.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "the printer file " + path + " is not a plain file";
    return -1;
  }
  return fd;
}

std::unique_ptr<PrinterPort> openDefaultPort(const std::string& program, Stalls stalls, std::string& error,
                                             std::string& notice) {
  const std::string path = defaultPrinterFile();
  if (path.empty()) {
    error = "no state directory for the printer file: set XDG_STATE_HOME or HOME, or use --printer";
    return nullptr;
  }
  const int fd = openDefaultFile(path, error);
  if (fd < 0) return nullptr;
  notice = "printer output is appended to " + path + " (--printer chooses another place)";
  return FilePrinterPort::adopt(fd, path, program, stalls);
}

// The default printer file is opened at the first character printed, so that a
// program that never prints leaves no file and says nothing of it. The file gathers
// run after run; a live run's lines begin, as a shared line printer's jobs do, after
// a separator.
class FirstUsePrinterPort final : public PrinterPort {
 public:
  FirstUsePrinterPort(std::string program, Stalls stalls, std::optional<std::string> separator)
      : program_(std::move(program)), stalls_(stalls), separator_(std::move(separator)) {}
  PortStatus send(std::uint8_t byte) override {
    if (!opened_) {
      // Set before the attempt, so a failed open is tried and told once. Every later byte then
      // gets the input/output error below.
      opened_ = true;
      std::string error, notice;
      port_ = openDefaultPort(program_, stalls_, error, notice);
      if (!error.empty()) std::fprintf(stderr, "%s: %s\n", program_.c_str(), error.c_str());
      if (!notice.empty()) std::fprintf(stderr, "%s: %s\n", program_.c_str(), notice.c_str());
      if (port_ && separator_) {
        // The separator passes through the same port ahead of the byte that caused the opening.
        // The file port writes at each line feed, so the heading is already out when that byte
        // arrives.
        for (const char c : *separator_) port_->send(static_cast<std::uint8_t>(c));
      }
    }
    if (!port_) return PortStatus{.ioError = true};
    return port_->send(byte);
  }
  void flush() override {
    if (port_) port_->flush();
  }
  void timedOut() override {
    if (port_) port_->timedOut();
  }

 private:
  std::string program_;
  Stalls stalls_;
  std::optional<std::string> separator_;
  // Tells "not tried yet" from "tried and failed"; port_ is null in both cases.
  bool opened_ = false;
  std::unique_ptr<PrinterPort> port_;
};

}  // namespace

std::string defaultPrinterFile() {
  std::filesystem::path state;
  // An unset, empty or relative value takes the home directory instead: with HOME=/home/ann the
  // result is /home/ann/.local/state/homeport/printer.txt.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') {
    state = xdg;
  } else {
    const std::string home = homeDirectory();
    if (home.empty()) return {};
    state = std::filesystem::path(home) / ".local" / "state";
  }
  return (state / "homeport" / "printer.txt").string();
}

std::string checkPrinterDestination(const std::optional<std::string>& option) {
  std::string error;
  if (!option) {
    const std::string path = defaultPrinterFile();
    if (path.empty()) return {};  // told at the first character printed
    const std::string dir = std::filesystem::path(path).parent_path().string();
    struct stat st {};
    // A folder that does not exist yet is no problem, as it is made when the file is opened; only
    // an existing one can be refused here.
    if (::stat(dir.c_str(), &st) == 0 && !isPrivateFolder(st, dir, error)) return error;
    return {};
  }
  const std::string_view dest = *option;
  // The special forms are tested before the plain file name, so a file really called "none" has to
  // be given as ./none.
  if (dest == kNone) return {};
  if (dest.starts_with(kDevicePrefix)) {
    const std::string path(dest.substr(kDevicePrefix.size()));
    if (path.empty()) return "--printer device: needs the path of a printer device, such as device:/dev/usb/lp0";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "cannot use the printer device " + path + ": " + std::strerror(errno);
    if (!S_ISCHR(st.st_mode)) {
      return "cannot use the printer device " + path +
             ": not a character device (a file or a FIFO is given without device:)";
    }
    if (::access(path.c_str(), W_OK) != 0) {
      return "cannot use the printer device " + path + ": " + std::strerror(errno);
    }
    return {};
  }
  if (dest.starts_with(kPdfPrefix)) {
    const std::string path = pdfFileOf(dest);
    if (path.empty()) return "--printer pdf: needs the name of a PDF file, such as pdf:printed.pdf";
    // Replaced whole at each page: written beside and renamed into place, as a dump is.
    if (const auto why = outputFileProblem(path, OutputKind::replaced)) {
      return "cannot use the PDF file " + path + ": " + *why;
    }
    return {};
  }
  if (const auto queue = cupsQueueOf(dest)) {
    const bool named = std::all_of(queue->begin(), queue->end(), [](char c) {
      // The cast keeps bytes above 127, as in UTF-8 names, from counting as negative and failing
      // the test. Space (32), the control characters and DEL (127) are refused. An empty name
      // passes, as all_of holds for an empty range, and means the default queue.
      return static_cast<unsigned char>(c) > 32 && c != 127 && c != '/' && c != '#';
    });
    if (!named) return "--printer cups:" + *queue + ": a CUPS queue's name has no spaces, '/' or '#'";
    return {};
  }
  if (dest.empty()) return "--printer needs a file, 'none', 'device:PATH', 'pdf:FILE' or 'cups:QUEUE'";
  if (const auto why = outputFileProblem(*option, OutputKind::stream)) {
    return "cannot use the printer file " + *option + ": " + *why;
  }
  return {};
}

std::string printerDestinationText(const std::optional<std::string>& option) {
  if (!option) {
    const std::string path = defaultPrinterFile();
    return path.empty() ? "nowhere: no state folder (set --printer)" : path + " (each run after a separator)";
  }
  if (*option == kNone) return "no printer port (--printer none)";
  if (option->starts_with(kDevicePrefix)) return "the printer " + option->substr(kDevicePrefix.size());
  if (const auto queue = cupsQueueOf(*option)) {
    return queue->empty() ? "the default CUPS queue, a job a page" : "the CUPS queue " + *queue + ", a job a page";
  }
  // A "pdf:" without a file name falls through and is shown as it was typed.
  if (const std::string pdf = pdfFileOf(*option); !pdf.empty()) return pdf + " (a PDF, each page as it fills)";
  return *option;
}

std::string runSeparator(std::string_view program, const WallTime& at) {
  return "\r\n==== " + std::string(program) + "  " + dateOfDayText(at) + " " + timeOfDayText(at) + " ====\r\n";
}

std::unique_ptr<PrinterPort> openPrinterPort(std::optional<std::string> option, std::string& error,
                                             std::string& noticeForStderr, const std::string& program, Stalls stalls) {
  // Cleared first, because callers read an empty `error` as success or "none", and openDefaultFile
  // tests it for emptiness.
  error.clear();
  noticeForStderr.clear();
  if (!option) return openDefaultPort(program, stalls, error, noticeForStderr);
  error = checkPrinterDestination(option);
  if (!error.empty()) return nullptr;
  const std::string_view dest = *option;
  if (dest == kNone) return nullptr;
  // Has to come before the file case, which would otherwise create a file named after the whole
  // option, prefix included.
  if (makesPages(dest)) {
    error = "--printer " + *option + " is opened by the paper's own port (paper/paper_port.h)";
    return nullptr;
  }
  if (dest.starts_with(kDevicePrefix)) {
    return DevicePrinterPort::open(std::string(dest.substr(kDevicePrefix.size())), error, program, stalls);
  }
  return FilePrinterPort::open(*option, error, program, stalls);
}

// Touches no file: the environment is read and the folders are made only when the first byte is
// sent.
std::unique_ptr<PrinterPort> firstUseDefaultPort(const std::string& program, Stalls stalls,
                                                 std::optional<std::string> separator) {
  return std::make_unique<FirstUsePrinterPort>(program, stalls, std::move(separator));
}

}  // namespace homeport
