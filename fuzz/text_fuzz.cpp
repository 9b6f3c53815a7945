// The text functions and number texts from any bytes. The first four bytes are a
// single-precision number: its number text has the sign position and at most seven
// significant digits, and reads back (textValue) to the number within half a unit of
// its seventh digit. The byte after them is a count for leftText and rightText on the
// rest, which also goes through textValue.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "errors.h"
#include "property.h"
#include "reading.h"
#include "text.h"

namespace {

using homeport::fuzz::require;

void checkNumberText(float f) {
  homeport::Reading r;
  try {
    r = homeport::Reading(static_cast<double>(f));
  } catch (const homeport::ServiceError& e) {
    require(e.code() == homeport::err::kOverflow && !std::isfinite(f), "only a number too large is Overflow");
    return;
  }
  const std::string text = homeport::numberText(r);
  require(!text.empty() && (text[0] == ' ' || text[0] == '-'), "a number text begins with its sign position");
  require(text.size() <= 13, "a number text is at most 13 characters");
  // From the first digit that is not 0 up to the exponent.
  int digits = 0;
  for (const char c : text.substr(0, text.find('E'))) {
    if (c >= '0' && c <= '9' && (digits > 0 || c != '0')) ++digits;
  }
  require(digits <= 7, "at most seven significant digits");

  const double value = static_cast<double>(r.value());
  const double back = homeport::textValue(text);
  if (value == 0.0) {
    require(back == 0.0, "zero reads back as zero");
    return;
  }
  // Half a unit of the seventh significant digit of the value, with room for the
  // double's own rounding of a value that sits on the half (8.0078125 is 8.007813).
  const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(value))) - 6);
  require(std::fabs(back - value) <= 0.5 * unit + std::fabs(value) * 1e-14,
          "a number text reads back within its digits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 4) {
    float f = 0;
    std::memcpy(&f, data, 4);
    if (!std::isnan(f)) checkNumberText(f);
  }
  if (size < 5) return 0;
  const int n = static_cast<int>(static_cast<std::int8_t>(data[4])) * 3;
  const std::string_view rest(reinterpret_cast<const char*>(data + 5), size - 5);
  for (const auto& piece : {&homeport::leftText, &homeport::rightText}) {
    try {
      const std::string got = piece(rest, n);
      require(n >= 0, "a negative count is Illegal function call");
      const std::size_t want = std::min(rest.size(), static_cast<std::size_t>(n));
      require(got.size() == want, "a piece is as long as asked, or the whole text");
      const std::string_view expected =
          piece == &homeport::leftText ? rest.substr(0, want) : rest.substr(rest.size() - want);
      require(got == expected, "a piece is the start or the end of the text");
    } catch (const homeport::ServiceError& e) {
      require(n < 0 && e.code() == homeport::err::kIllegalFunctionCall, "only a negative count is refused");
    }
  }
  try {
    const double v = homeport::textValue(rest);
    require(std::isfinite(v), "textValue gives a finite number");
  } catch (const homeport::ServiceError& e) {
    require(e.code() == homeport::err::kOverflow, "textValue's only fault is Overflow");
  }
  return 0;
}
