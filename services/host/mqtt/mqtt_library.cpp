// mqtt_library: homeport-mqtt.so's one entry, the table the programs find by name
// once they have opened it (live/live_libraries.h).
#include "forget.h"
#include "live/live_libraries.h"
#include "mqtt_bridge.h"

namespace {

std::unique_ptr<homeport::BrokerLink> startBridge(const homeport::MqttSettings& settings,
                                                  const homeport::BridgeSubject& subject, std::string& error,
                                                  std::function<void(const std::string&)> notice) {
  return homeport::MqttBridge::start(settings, subject, error, std::move(notice));
}

// Every config the panel could announce is emptied, a printer's included, whatever
// this command line says of discovery or the printer.
bool forget(const homeport::MqttSettings& settings, const homeport::BridgeSubject& subject,
            homeport::Forgotten& forgotten, std::string& error) {
  std::vector<std::string> configs;
  homeport::BridgeSubject every = subject;
  every.printer = true;
  for (const homeport::DiscoveryConfig& c : homeport::MqttBridge::discoveryConfigsOf(settings, every)) {
    configs.push_back(c.topic);
  }
  return homeport::forgetPanel(settings, configs, forgotten, error);
}

constexpr homeport::MqttLibrary kLibrary{homeport::kLiveInterface, startBridge, forget};

}  // namespace

extern "C" __attribute__((visibility("default"))) const homeport::MqttLibrary* homeport_mqtt_library() {
  return &kLibrary;
}
