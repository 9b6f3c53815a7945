// device_printer_port: a real line printer through Linux's printer drivers (the
// parallel port's /dev/lp0, a USB printer's /dev/usb/lp0).
//
// Implemented features:
//   [x] the printer's status lines read from the driver before each byte: error,
//       paper out, off line (the printer takes nothing and the byte times out)
//   [x] bytes written without blocking: a printer still busy with the last byte is
//       asked again by the printer's own time-out loop, on the machine's clock
//   [x] the initialise line pulsed once, where the driver can do it
//   [x] character devices only; one that reports no status (a driver without the
//       request) is written to all the same, its write errors being the only status
//   [x] every failure told on standard error with the device and the reason
#pragma once

#include <memory>
#include <string>

#include "printer_faults.h"
#include "printer_port.h"

namespace homeport {

// The status lines of a printer as the driver reports them, in the printer's terms.
// The error line wins: a printer that shows it, off line or not, refuses the byte.
// Off line or out of paper without the error line, it takes nothing (busy), which
// ends in the time-out.
PortStatus decodeLpStatus(int lines);

class DevicePrinterPort final : public PrinterPort {
 public:
  // Opens the character device at `path`; nullptr and the reason in `error` on failure
  // or when `path` is not a character device. `program` names the run in messages.
  static std::unique_ptr<DevicePrinterPort> open(const std::string& path, std::string& error,
                                                 const std::string& program = "homeport",
                                                 Stalls stalls = Stalls::answerBusy);

  ~DevicePrinterPort() override;
  DevicePrinterPort(const DevicePrinterPort&) = delete;
  DevicePrinterPort& operator=(const DevicePrinterPort&) = delete;

  PortStatus send(std::uint8_t byte) override;
  void initialise() override;
  void timedOut() override;

 private:
  DevicePrinterPort(int fd, const std::string& path, const std::string& program, Stalls stalls);
  PortStatus attempt(std::uint8_t byte);
  PortStatus fault(int error);

  int fd_;
  Stalls stalls_;
  bool statusKnown_ = true;  // until the driver says it has no status request
  std::string stalledBy_;
  TroubleReport report_;
};

}  // namespace homeport
