// file_printer_port: a printer whose paper is a file. Every byte is appended as it is
// sent, so all that was printed is in the file even when the program dies.
//
// Implemented features:
//   [x] the bytes exactly as sent (CR LF line ends), appended to what is there
//   [x] one write(2) per byte: a line is in the file when the call that ended it returns
//   [x] a failed write is an input/output error of the printer
//   [ ] no paper end, time-out or busy: a file takes every byte at once
#pragma once

#include <memory>
#include <string>

#include "printer_port.h"

namespace homeport {

class FilePrinterPort final : public PrinterPort {
 public:
  // Opens `path` for appending, creating it when missing; nullptr and the reason in
  // `error` when it cannot be opened.
  static std::unique_ptr<FilePrinterPort> open(const std::string& path, std::string& error);

  ~FilePrinterPort() override;
  FilePrinterPort(const FilePrinterPort&) = delete;
  FilePrinterPort& operator=(const FilePrinterPort&) = delete;

  PortStatus send(std::uint8_t byte) override;

 private:
  explicit FilePrinterPort(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace homeport
