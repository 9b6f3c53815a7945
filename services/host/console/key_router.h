// key_router: where a key typed at a live host goes, the same in the terminal and the
// window. The console comes first: while it is open its prompt takes every key, and
// the console key (Ctrl+]) opens it. Then the volume chords, which no program sees.
// Whatever is left is the machine's, handed over as the events every other source of
// input speaks: Ctrl-Break as a break, any other key as a key typed.
//
// Implemented features:
//   [x] Ctrl+] opens the console; while it is open Esc, Ctrl-Break, Ctrl+] or Enter on
//       an empty line close it, and a line entered is carried out at once
//   [x] Ctrl+F8, Ctrl+F9 and Ctrl+F10 turn the sound card's volume, with the text for
//       the host to show (also when there is no card to turn)
//   [x] Ctrl-Break and the program's keys carried out where a script's are
//   [ ] no keys of a host's own (fullscreen, screenshots, the key help): a host takes
//       those before its keys come here
#pragma once

#include <string>

#include "console/machine_console.h"
#include "machine.h"
#include "sound/volume_knob.h"

namespace homeport {

// Where a key went, so that the host shows what it changed.
enum class KeyWent { console, consoleOpened, consoleClosed, volume, machine };

struct RoutedKey {
  KeyWent went = KeyWent::machine;
  std::string notice;  // for the volume: what to show ("volume 60 of 100")
};

// Hands `key` (a PC key text) to the console, the volume knob (none when there is no
// sound card) or the machine. A line entered at the console that ends the run
// throws ProgramExit{0}.
RoutedKey routeKey(std::string key, MachineConsole& console, VolumeKnob* volume, Machine& machine);

}  // namespace homeport
