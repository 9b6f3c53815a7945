// birth_message: Home Assistant's word on its status topic that it has (re)started,
// and when the panel answers it with every config and its state again. Home
// Assistant asks its devices to wait a little, at random, so that a house full of
// them does not answer at once.
//
// Implemented features:
//   [x] "online" heard live: an answer after 0.2 to 1.5 s, at random
//   [x] a retained "online", sent by the broker as the panel subscribes: no answer,
//       the configs have just gone out with the connect
//   [x] "offline" and anything else: no answer
#pragma once

#include <chrono>
#include <optional>
#include <random>
#include <string_view>

namespace homeport {

class BirthMessage {
 public:
  static constexpr std::chrono::milliseconds kSoonest{200};
  static constexpr std::chrono::milliseconds kLatest{1500};

  BirthMessage();
  // How long to wait before publishing everything again; nothing when `payload`
  // asks for no answer.
  std::optional<std::chrono::milliseconds> answer(std::string_view payload, bool retained);

 private:
  std::mt19937 pick_;
};

}  // namespace homeport
