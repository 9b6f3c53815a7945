/*
 * Offers a key to its takers in a fixed order and returns at the first that accepts it. An open
 * console is asked before the console key is compared, so that the same key can also close it.
 */
#include "key_router.h"

#include <utility>

#include "console/console_prompt.h"
#include "events/carry_out.h"
#include "pc_keys.h"

namespace homeport {

RoutedKey routeKey(std::string key, MachineConsole& console, VolumeKnob* volume, Machine& machine) {
  if (console.isOpen()) return {console.key(key, machine) ? KeyWent::consoleClosed : KeyWent::console, {}};
  if (key == kConsoleKeyText) {
    console.open();
    return {KeyWent::consoleOpened, {}};
  }
  if (std::optional<std::string> said = turnVolume(key, volume)) return {KeyWent::volume, std::move(*said)};
  const Time now = machine.clock().now();
  if (key == kBreakText) {
    carryOut(event::CtrlBreak{}, now, machine);
  } else {
    carryOut(event::TypeKeys{{std::move(key)}}, now, machine);
  }
  return {KeyWent::machine, {}};
}

}  // namespace homeport
