// forget: a panel taken off the house's broker for good (--mqtt-forget). Its
// discovery configs and its retained state stay on the broker between runs, so that
// Home Assistant keeps the device while the panel is off; this empties them, and
// Home Assistant then removes the device with its entities.
//
// Implemented features:
//   [x] every config the panel announces for its program's wiring emptied, and any
//       other config retained for its node (homeassistant/+/<node>/+/config: one of
//       an earlier version, or of other wiring)
//   [x] everything retained under P/ID/ emptied: the status, the state, any retained
//       command
//   [x] what is retained found by subscribing and listening until the broker has
//       been quiet for a second; each emptying acknowledged (QoS 1) before the end
//   [x] its own client id from the broker, so that a running panel is not put off
//       the broker; that panel is said to be online, as it announces itself again
//   [x] a broker that cannot be reached, refuses or fails the handshake: an error;
//       every wait bounded
//   [ ] the name lookup of the broker's host is not bounded (the system's own)
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mqtt/forgotten.h"
#include "mqtt_settings.h"

namespace homeport {

// Empties `configTopics` and whatever else is retained for the panel of `settings`
// (its prefix and id as given: the id already filled in). False, with the reason in
// `error`, when the broker cannot be reached or does not let the panel in.
bool forgetPanel(const MqttSettings& settings, const std::vector<std::string>& configTopics, Forgotten& forgotten,
                 std::string& error);

}  // namespace homeport
