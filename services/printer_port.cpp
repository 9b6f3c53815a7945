/*
 * Reduces a printer's answer to one error code, the first match winning.
 */
#include "printer_port.h"

#include "errors.h"

namespace homeport {

int errorCodeFor(const PortStatus& s) {
  if (s.unavailable) return err::kDeviceUnavailable;
  // Must precede the plain ioError test, which would match too.
  if (s.paperEnd && s.ioError) return err::kOutOfPaper;
  if (s.ioError) return err::kDeviceFault;
  if (s.timeOut) return err::kDeviceTimeout;
  return 0;
}

PrinterPort::~PrinterPort() = default;

}  // namespace homeport
