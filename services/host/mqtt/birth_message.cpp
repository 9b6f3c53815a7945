#include "birth_message.h"

namespace homeport {

BirthMessage::BirthMessage() : pick_(std::random_device{}()) {}

std::optional<std::chrono::milliseconds> BirthMessage::answer(std::string_view payload, bool retained) {
  // A retained birth is Home Assistant's of some time ago, not news: the connect
  // that brought it has already sent every config.
  if (retained || payload != "online") return std::nullopt;
  std::uniform_int_distribution<long> ms(kSoonest.count(), kLatest.count());
  return std::chrono::milliseconds(ms(pick_));
}

}  // namespace homeport
