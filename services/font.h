// The adapter's 8 × 8 character shapes, 256 glyphs of 8 rows, the top row first and
// the leftmost pixel in the high bit. They are read from Debian's console font at
// build time.
#pragma once

#include <array>
#include <cstdint>

namespace homeport {

const std::array<std::uint8_t, 256 * 8>& glyphs8x8();

}  // namespace homeport
