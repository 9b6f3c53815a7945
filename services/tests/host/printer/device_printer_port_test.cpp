// A printer device's status lines as the printer's answer.
#include "printer/device_printer_port.h"

#include <linux/lp.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "error_of.h"
#include "errors.h"
#include "printer.h"

namespace homeport {
namespace {

using testing::errorOf;

// Each case passes through the real Printer, so what is checked is the error code a program would
// get from the status bits, not the PortStatus in between.
TEST(DevicePrinterStatus, TheDriversLinesBecomeThePrintersAnswer) {
  constexpr int kSelected = LP_PSELECD;
  constexpr int kNoError = LP_PERRORP;  // the error line is active low
  struct Case {
    const char* printer;
    int lines;
    int code;
  };
  // With the error bit clear, paper-out picks kOutOfPaper over kDeviceFault, selected or not being
  // no matter: 0 is a fault. With it set, paper-out or a missing select bit gives kDeviceTimeout.
  const Case cases[] = {
      {"ready", kSelected | kNoError, 0},
      {"ready and acknowledging", kSelected | kNoError | LP_PACK | LP_PBUSY, 0},
      {"in error", kSelected, err::kDeviceFault},
      {"out of paper, error line on", kSelected | LP_POUTPA, err::kOutOfPaper},
      {"off line with the error line on", 0, err::kDeviceFault},
      {"off line", kNoError, err::kDeviceTimeout},
      {"out of paper, no error line", kSelected | kNoError | LP_POUTPA, err::kDeviceTimeout},
  };
  for (const Case& c : cases) {
    struct StatusPort final : PrinterPort {
      explicit StatusPort(int l) : lines(l) {}
      PortStatus send(std::uint8_t) override { return decodeLpStatus(lines); }
      int lines;
    } port(c.lines);
    // The wait does nothing, so the time-out cases take no real time.
    Printer printer(&port, [](Time) {});
    EXPECT_EQ(errorOf([&] { printer.text("A"); }), c.code) << c.printer;
  }
}

}  // namespace
}  // namespace homeport
