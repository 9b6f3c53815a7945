#include "sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace homeport {
namespace {

std::string digestOf(std::string_view bytes, std::size_t piece) {
  Sha256 sum;
  for (std::size_t at = 0; at < bytes.size(); at += piece) sum.update(bytes.substr(at, piece));
  return Sha256::hex(sum.finish());
}

// The standard vectors, fed whole, a byte at a time and in pieces that straddle the
// 64-byte blocks: the pieces never change the digest.
TEST(Sha256, GivesTheStandardDigestsHoweverTheBytesArePieced) {
  struct Vector {
    std::string message;
    const char* digest;
  };
  const Vector vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Vector& v : vectors) {
    const std::size_t length = v.message.size();
    for (const std::size_t piece :
         {std::max<std::size_t>(length, 1), std::size_t{1}, std::size_t{7}, std::size_t{65}}) {
      EXPECT_EQ(digestOf(v.message, piece), v.digest) << length << " bytes in pieces of " << piece;
    }
  }
}

// A digest taken along the way leaves the summing as it was.
TEST(Sha256, ADigestSoFarDoesNotDisturbWhatFollows) {
  Sha256 sum;
  sum.update("a");
  EXPECT_EQ(Sha256::hex(sum.finish()), "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb");
  sum.update("bc");
  EXPECT_EQ(Sha256::hex(sum.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace homeport
