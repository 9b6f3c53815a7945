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

  friend bool operator==(const PortStatus&, const PortStatus&) = default;
};

class PrinterPort {
 public:
  virtual ~PrinterPort();
  // Hands one byte to the printer; returns at once, whatever the printer does.
  virtual PortStatus send(std::uint8_t byte) = 0;
  // Pulses the printer's initialise line; done once when the port is attached.
  virtual void initialise() {}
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
