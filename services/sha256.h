// sha256: the SHA-256 digest (FIPS 180-4), fed a piece at a time, so that a run's
// outputs can be summed as they happen without being kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace homeport {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  void update(const std::uint8_t* bytes, std::size_t length);
  void update(std::string_view bytes) { update(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()); }
  void update(std::uint8_t byte) { update(&byte, 1); }

  // The digest of everything fed so far. The summing is left as it was, so a copy
  // gives the digest of a run so far while the run goes on.
  Digest finish() const;

  // 64 lower-case hexadecimal digits.
  static std::string hex(const Digest& digest);

 private:
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<std::uint8_t, 64> block_{};
  std::size_t filled_ = 0;    // bytes of block_ in use
  std::uint64_t length_ = 0;  // bytes fed in all
};

}  // namespace homeport
