#include "headless_host.h"

namespace homeport {

// The virtual clock never passes an event: the machine cuts its waits at this time.
std::optional<Time> HeadlessHost::nextEventTime(Time /*now*/) { return player_.nextEventTime(); }

void HeadlessHost::deliverDue(Machine& machine) { player_.deliverDue(machine); }

// Whatever the status, the screen is worth looking at: an error report is on it.
void HeadlessHost::programEnded(Machine& machine, int /*status*/) { player_.finish(machine); }

}  // namespace homeport
