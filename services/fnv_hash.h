// fnv_hash: a 32-bit FNV-1a hash of a text, the same on every machine and in every
// build, for what must not change from run to run (an error report's address, a
// Home Assistant id).
#pragma once

#include <cstdint>
#include <string_view>

namespace homeport {

constexpr std::uint32_t fnv1a(std::string_view text) {
  std::uint32_t h = 2166136261U;
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619U;
  return h;
}

}  // namespace homeport
