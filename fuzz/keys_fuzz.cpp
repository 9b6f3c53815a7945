// The terminal key decoder from any bytes: the same keys whether the bytes come at
// once or one by one (a key cut between two reads waits for its rest), and every key
// a PC key text: one character, or 0 and a scan code.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "property.h"
#include "terminal/terminal_keys.h"

using homeport::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  homeport::TerminalKeyDecoder atOnce;
  std::vector<std::string> whole = atOnce.feed(bytes);
  for (std::string& key : atOnce.flush()) whole.push_back(std::move(key));
  require(!atOnce.pending(), "nothing waits after a flush");

  homeport::TerminalKeyDecoder oneByOne;
  std::vector<std::string> bitByBit;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    for (std::string& key : oneByOne.feed(bytes.substr(i, 1))) bitByBit.push_back(std::move(key));
  }
  for (std::string& key : oneByOne.flush()) bitByBit.push_back(std::move(key));

  require(whole == bitByBit, "the same keys at once and byte by byte");
  for (const std::string& key : whole) {
    require(key.size() == 1 || (key.size() == 2 && key[0] == '\0'), "a key is one character or 0 and a scan code");
  }
  return 0;
}
