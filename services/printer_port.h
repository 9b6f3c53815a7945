// PrinterPort: where the printer's bytes go, one at a time, and what the printer
// says back about each of them.
#pragma once

#include <cstdint>
#include <string>

namespace homeport {

// The printer's answer to one byte. With none of the flags set the byte is printed.
struct PortStatus {
  bool timeOut = false;
  bool ioError = false;
  bool paperEnd = false;
  // The printer has not taken the byte yet and may take it later; the sender tries
  // again until the printer's time-out runs out. Nothing about the byte is printed.
  bool busy = false;
  // There is no printer to answer at all (a print queue that does not exist, a print
  // server out of reach): the error of a machine without its printer port.
  bool unavailable = false;

  friend bool operator==(const PortStatus&, const PortStatus&) = default;
};

// The printer's error code for an answer, 0 when the byte was printed or waits. Paper
// end counts only together with the error line; without it the printer has not stopped.
int errorCodeFor(const PortStatus& status);

class PrinterPort {
 public:
  virtual ~PrinterPort();
  // Hands one byte to the printer; returns at once, whatever the printer does.
  virtual PortStatus send(std::uint8_t byte) = 0;
  // Pulses the printer's initialise line; done once when the port is attached.
  virtual void initialise() {}
  // The printer has met a fault, or the run ends: whatever the port still holds goes
  // out now, as far as the destination takes it.
  virtual void flush() {}
  // The printer gave up on a byte that the port kept busy for the printer's whole
  // time-out; the port may say why.
  virtual void timedOut() {}
};

// A printer whose paper is a string: every byte it is sent is printed.
class MemoryPrinterPort final : public PrinterPort {
 public:
  PortStatus send(std::uint8_t byte) override {
    bytes_.push_back(static_cast<char>(byte));
    return {};
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace homeport
