/*
 * Decodes the payload of a sensor or button message into what the game port can take, and reports
 * bad input in the result. decodeAxisPayload gets a raw number from the whole text or from one
 * JSON field, passing text of either kind through plainNumber, then scales, clamps and rounds it.
 * decodeButtonPayload only compares words. No state is kept between calls.
 */
#include "sensor_payload.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace homeport {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool sameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Trimming matters for the end of the text: strtod skips leading space itself, but "21.5\n" would
// leave `end` short of the last byte. An overflow such as "1e999" comes back infinite and is
// refused.
std::optional<double> plainNumber(std::string_view s) {
  s = trimmed(s);
  if (s.empty()) return std::nullopt;
  const std::string text(s);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  // strtod also reads "inf", "nan" and hex; a sensor sends none of them.
  if (text.find_first_of("xXnN") != std::string::npos) return std::nullopt;
  return v;
}

// Whether the brackets outside strings nest deeper than `most`: a parser would hold
// a value for each level, and a payload of nothing but '[' holds a million of them.
bool nestsDeeperThan(std::string_view json, int most) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : json) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        // The character after a backslash is skipped, so an escaped quote does not end the string
        // and a '[' behind it is not counted.
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With `most` at 32 the 33rd bracket open at once answers true, and the rest is not read.
      if (++depth > most) return true;
    } else if (c == ']' || c == '}') {
      --depth;  // below 0 the JSON is wrong, and the parser says so
    }
  }
  return false;
}

AxisPayload notANumber(std::string why) {
  AxisPayload p;
  p.why = std::move(why);
  return p;
}

std::string shortened(std::string_view s) {
  constexpr std::size_t kMost = 40;
  std::string out;
  for (const char c : s.substr(0, kMost)) out += (c >= 32 && c < 127) ? c : '?';
  return s.size() > kMost ? out + "..." : out;
}

}  // namespace

AxisPayload decodeAxisPayload(std::string_view payload, std::string_view field, double scale, double offset) {
  std::optional<double> raw;
  if (field.empty()) {
    // Only a whole payload may say this; a JSON field holding "none" is refused as not a number.
    if (sameLetters(trimmed(payload), "none")) {
      AxisPayload p;
      p.understood = true;
      return p;
    }
    raw = plainNumber(payload);
    if (!raw) return notANumber("'" + shortened(payload) + "' is not a number");
  } else {
    if (nestsDeeperThan(payload, kDeepestJson)) {
      return notANumber("the payload nests deeper than " + std::to_string(kDeepestJson) + " levels");
    }
    // The last argument turns parse exceptions off: bad JSON gives a discarded value instead,
    // tested next.
    const auto json = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
    if (json.is_discarded()) return notANumber("the payload is not JSON");
    const nlohmann::json* at = &json;
    std::string_view path = field;
    while (!path.empty()) {
      const auto dot = path.find('.');
      const std::string key(path.substr(0, dot));
      // This test must come before the lookup: operator[] on a const object may not be given a
      // missing key.
      if (!at->is_object() || !at->contains(key))
        return notANumber("the payload has no field '" + std::string(field) + "'");
      at = &(*at)[key];
      path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    }
    if (at->is_number()) {
      raw = at->get<double>();
    } else if (at->is_string()) {
      raw = plainNumber(at->get_ref<const std::string&>());
    }
    if (!raw) return notANumber("the field '" + std::string(field) + "' is not a number");
  }
  const double v = *raw * scale + offset;
  if (!std::isfinite(v)) return notANumber("the value is out of all range");
  AxisPayload p;
  p.understood = true;
  const double clampedValue = std::clamp(v, 0.0, 255.0);
  // Only a change of the rounded step counts: 255.3 ends as 255 either way and is not reported,
  // while 256 is.
  p.clamped = clampedValue != v && std::lround(v) != std::lround(clampedValue);
  p.value = static_cast<int>(std::lround(clampedValue));
  return p;
}

std::optional<ButtonPayload> decodeButtonPayload(std::string_view payload) {
  const std::string_view p = trimmed(payload);
  for (const std::string_view down : {"down", "on", "1"}) {
    if (sameLetters(p, down)) return ButtonPayload::down;
  }
  for (const std::string_view up : {"up", "off", "0"}) {
    if (sameLetters(p, up)) return ButtonPayload::up;
  }
  if (sameLetters(p, "tap")) return ButtonPayload::tap;
  return std::nullopt;
}

}  // namespace homeport
