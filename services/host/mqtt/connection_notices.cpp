/*
 * Turns libmosquitto's codes and the broker's answers into sentences for the user. The reason
 * comes first, from whyEnded or refusal, and is then passed as text to the function that builds
 * the whole notice. The forms for a run under way wrap those for the start, adding "mqtt: " in
 * front and the promise of another try behind. Nothing here keeps state or talks to the broker.
 */
#include "connection_notices.h"

#include <mosquitto.h>

#include <cctype>
#include <cstring>

namespace homeport::connection_notices {

namespace {

constexpr std::string_view kGoesOn = "; the run goes on and tries again";

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const std::string_view part : parts) out += part;
  return out;
}

}  // namespace

std::string whyEnded(int rc, int error) {
  // The codes named here get wording of their own; the rest fall back on the library's text.
  switch (rc) {
    case MOSQ_ERR_SUCCESS: return std::string(kNoAnswer);  // a try given up
    case MOSQ_ERR_CONN_LOST: return "the broker closed the connection";
    case MOSQ_ERR_KEEPALIVE: return "the broker stopped answering";
    // The caller must hand over errno as it was when the call failed, since a later call may
    // change it; 0 means none was kept.
    case MOSQ_ERR_ERRNO: return error != 0 ? std::strerror(error) : "a system call failed";
    case MOSQ_ERR_EAI: return "its name cannot be looked up";
    case MOSQ_ERR_TLS: return "the TLS handshake failed";
    default: {
      std::string text = mosquitto_strerror(rc);
      // The text ends up inside a longer sentence, often in brackets, so "Out of memory." becomes
      // "out of memory". The cast to unsigned char is needed because tolower is undefined for
      // negative values.
      if (!text.empty() && text.back() == '.') text.pop_back();
      if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
      return text;
    }
  }
}

std::string refusal(int answer, std::string_view clientId, bool userGiven) {
  switch (answer) {
    case 1: return "it does not speak MQTT 3.1.1";
    case 2: return joined({"it does not take the client id ", clientId, " (try another --mqtt-id)"});
    case 3: return "it is not available just now";
    case 4: return "bad user name or password";
    // The same code 5 gets different advice: with a user the password is suspect, without one the
    // missing user is.
    case 5:
      return userGiven ? "not authorised (is the password file the user's?)"
                       : "not authorised (no user was given: mqtt://USER@HOST)";
    default: return mosquitto_connack_string(answer);
  }
}

std::string refusedAtStart(std::string_view where, std::string_view refusal) {
  return joined({"the broker at ", where, " refused the connection: ", refusal});
}

std::string handshakeFailed(std::string_view where) {
  return joined({"the TLS handshake with ", where, " failed (is the CA file the broker's?)"});
}

std::string cannotReach(std::string_view where, std::string_view why) {
  return joined({"mqtt: cannot reach the broker at ", where, " (", why, ")", kGoesOn});
}

std::string lost(std::string_view where, std::string_view why) {
  return joined({"mqtt: lost the broker at ", where, " (", why, ")", kGoesOn});
}

// The start's sentence is reused whole, so the two wordings cannot drift apart.
std::string refusedLater(std::string_view where, std::string_view refusal) {
  return joined({"mqtt: ", refusedAtStart(where, refusal), kGoesOn});
}

std::string handshakeFailedLater(std::string_view where) { return joined({"mqtt: ", handshakeFailed(where), kGoesOn}); }

std::string connectedAgain(std::string_view where, std::size_t linesToSend) {
  std::string text = joined({"mqtt: connected to ", where});
  // With 0 lines waiting the notice ends after the broker's place.
  if (linesToSend > 0) text += "; " + std::to_string(linesToSend) + " printed lines to send";
  return text;
}

std::string idTaken(std::string_view clientId) {
  return joined({"mqtt: another panel is connected as ", clientId,
                 ": give each its own --mqtt-id; this one leaves the broker to it"});
}

std::string linesLeft(std::size_t lines, std::string_view where, bool idTaken, bool connected,
                      std::chrono::milliseconds waited) {
  // Whole seconds are shown as such: 3000 ms gives "3 s", while 1500 ms stays "1500 ms".
  const std::string seconds = waited.count() % 1000 == 0 ? std::to_string(waited.count() / 1000) + " s"
                                                         : std::to_string(waited.count()) + " ms";
  // A taken id is tested first and so outranks the connection's state; the wait is told only when
  // the broker was connected.
  const std::string why = idTaken     ? "another panel has the id"
                          : connected ? joined({"the broker at ", where, " did not take them within ", seconds})
                                      : joined({"the broker at ", where, " was away"});
  return "mqtt: " + std::to_string(lines) + " printed lines could not be sent before the end (" + why + ")";
}

}  // namespace homeport::connection_notices
