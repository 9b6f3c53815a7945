// sensor_payload: what a message on a sensor topic says, as the game port takes it.
// Pure decoding, so that every payload a house may send is tested by a table.
//
// Implemented features:
//   [x] axis: a number (decimals rounded to the nearest step), or "none": nothing connected
//   [x] a field of a JSON payload, also inside nested objects ("a.b"), a number or a numeric text
//   [x] JSON nested deeper than kDeepestJson refused before it is parsed, by a look
//       at its brackets alone, so that a payload of brackets costs no memory
//   [x] scale and offset, then 0-255 clamped (and said so)
//   [x] button: down/up, ON/OFF, 1/0, or tap: a press until the program has read it
//       (letter case ignored)
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace homeport {

// The deepest nesting of arrays and objects a JSON payload may have: a sensor's is
// two or three levels deep.
inline constexpr int kDeepestJson = 32;

struct AxisPayload {
  bool understood = false;   // false: not a number (the reason in `why`)
  std::optional<int> value;  // none: nothing connected
  bool clamped = false;      // the value was outside 0-255 and was clamped
  std::string why;
};

AxisPayload decodeAxisPayload(std::string_view payload, std::string_view field = {}, double scale = 1,
                              double offset = 0);

enum class ButtonPayload { down, up, tap };

// Nothing: not a button payload.
std::optional<ButtonPayload> decodeButtonPayload(std::string_view payload);

}  // namespace homeport
