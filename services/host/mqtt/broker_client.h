// broker_client: what every client of ours tells libmosquitto before it connects —
// the panel's connection and --mqtt-forget's short visit alike — so that the two
// speak to a broker in one way.
//
// Implemented features:
//   [x] the library started once for the process
//   [x] MQTT 3.1.1; the user and the password when a user is given
//   [x] mqtts://: the broker's certificate always checked, against the CA file given
//       (refused at once when it cannot be read), else the system's certificates
//   [x] the broker's place as the notices name it: host:port, [v6]:port
#pragma once

#include <string>

#include "mqtt_settings.h"

struct mosquitto;

namespace homeport {

// Starts libmosquitto, once for the whole process however often it is asked.
void startMqttLibrary();

// Sets up `client` for the broker of `settings`: false, with the reason in `error`,
// when that cannot work (an unreadable CA file, TLS that cannot be set up).
bool setUpBrokerClient(mosquitto* client, const MqttSettings& settings, std::string& error);

// "broker.lan:1883", "[::1]:1883".
std::string brokerPlace(const BrokerAddress& broker);

}  // namespace homeport
