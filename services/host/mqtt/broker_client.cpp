/*
 * Prepares a libmosquitto client before it connects: protocol version first, then the login, then
 * TLS when the broker's address asks for it. A CA file that cannot be opened stops the setup
 * before the client is touched.
 */
#include "broker_client.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>

namespace homeport {

void startMqttLibrary() {
  static std::once_flag started;
  std::call_once(started, [] { mosquitto_lib_init(); });
}

bool setUpBrokerClient(mosquitto* client, const MqttSettings& s, std::string& error) {
  if (s.caFile && !std::ifstream(*s.caFile)) {
    error = "cannot read the CA file " + *s.caFile + ": " + std::strerror(errno);
    return false;
  }
  mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  // With no user the login is left unset, even if a password was given; a user without a password
  // is passed with a null one.
  if (!s.broker.user.empty()) {
    mosquitto_username_pw_set(client, s.broker.user.c_str(), s.password ? s.password->c_str() : nullptr);
  }
  if (s.broker.tls) {
    // The broker's certificate is always checked: against the CA file given, else
    // against the system's certificates.
    const int rc = mosquitto_tls_set(client, s.caFile ? s.caFile->c_str() : nullptr,
                                     s.caFile ? nullptr : "/etc/ssl/certs", nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      error = std::string("cannot set up TLS: ") + mosquitto_strerror(rc);
      return false;
    }
  }
  return true;
}

std::string brokerPlace(const BrokerAddress& b) {
  // Only an IPv6 address has a colon in the host, and the brackets keep its colons apart from the
  // port's.
  const bool v6 = b.host.find(':') != std::string::npos;
  return (v6 ? "[" + b.host + "]" : b.host) + ":" + std::to_string(b.port);
}

}  // namespace homeport
