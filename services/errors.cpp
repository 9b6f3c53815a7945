/*
 * Maps an error code to fixed text; the views point at string literals, so they stay valid for the
 * whole run.
 */
#include "errors.h"

namespace homeport {

std::string_view errorMessage(int code) {
  switch (code) {
    case err::kIllegalFunctionCall: return "Illegal function call";
    case err::kOverflow: return "Overflow";
    case err::kNoResume: return "No RESUME";
    case err::kResumeWithoutError: return "RESUME without error";
    case err::kDeviceTimeout: return "Device Timeout";
    case err::kDeviceFault: return "Device Fault";
    case err::kOutOfPaper: return "Out of Paper";
    case err::kDeviceUnavailable: return "Device Unavailable";
    // Code 7, for example, ends here.
    default: return "Unprintable error";
  }
}

}  // namespace homeport
