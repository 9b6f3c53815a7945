// file_printer_port: a printer whose paper is a file, a pipe, a FIFO or a device that
// takes a stream of bytes (/dev/null, a terminal). Each line goes out whole, with one
// write, so that runs sharing one file interleave by whole lines and a run that is
// killed leaves no half line for the next run to join.
//
// Implemented features:
//   [x] the bytes exactly as sent (CR LF line ends), appended to what is there
//   [x] a line written at its line feed with one write(2) on O_APPEND; what is pending
//       also goes out at a printer fault and when the port closes
//   [x] nothing blocks: a full pipe or a FIFO with no reader yet is busy, and the
//       printer's time-out ends the wait (Device Timeout); a reader that has gone
//       is an input/output error (Device Fault), as is any failed write
//   [x] a FIFO is opened when the first line goes out, so that its reader may come
//       later; a new reader of the same FIFO takes the lines that follow
//   [x] each failure told on standard error with the destination and the reason
//   [x] a line that a file took only in part (a full disk, the size limit) is taken
//       back, the file cut to the line's start: it holds whole lines only
//   [ ] no paper end: a full disk is an input/output error
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "printer_faults.h"
#include "printer_port.h"

namespace homeport {

class FilePrinterPort final : public PrinterPort {
 public:
  // Opens `path` for appending, creating a missing file; a folder, a socket or a block
  // device is refused. nullptr and the reason in `error` when it cannot be opened.
  // `program` names the run in the messages of later failures.
  static std::unique_ptr<FilePrinterPort> open(const std::string& path, std::string& error,
                                               const std::string& program = "homeport",
                                               Stalls stalls = Stalls::answerBusy);
  // A file already opened for appending (the default printer file).
  static std::unique_ptr<FilePrinterPort> adopt(int fd, const std::string& path, const std::string& program,
                                                Stalls stalls);

  ~FilePrinterPort() override;
  FilePrinterPort(const FilePrinterPort&) = delete;
  FilePrinterPort& operator=(const FilePrinterPort&) = delete;

  PortStatus send(std::uint8_t byte) override;
  void flush() override;
  void timedOut() override;

 private:
  FilePrinterPort(int fd, const std::string& path, bool fifo, const std::string& program, Stalls stalls);
  // Writes out what is pending; busy when the destination cannot take it all now.
  PortStatus drain();
  void takeBack(off_t lineStart);
  bool openFifo();

  int fd_;
  std::string path_;
  bool fifo_;
  Stalls stalls_;
  std::string pending_;
  std::string stalledBy_;  // why the destination is busy, for the time-out's message
  TroubleReport report_;
};

}  // namespace homeport
