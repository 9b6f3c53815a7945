// The speaker's samples measured, for the tests of the wave and of the card.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace homeport::testing {

// Where the wave crosses zero, in fractional samples, between two sample indices.
inline std::vector<double> zeroCrossings(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  std::vector<double> at;
  for (std::size_t i = from; i + 1 < to; ++i) {
    if ((s[i] < 0) != (s[i + 1] < 0)) {
      at.push_back(static_cast<double>(i) + static_cast<double>(s[i]) / (s[i] - s[i + 1]));
    }
  }
  return at;
}

}  // namespace homeport::testing
