#include "printer_port.h"

namespace homeport {

PrinterPort::~PrinterPort() = default;

}  // namespace homeport
