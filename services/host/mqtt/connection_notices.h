// connection_notices: what the panel's connection tells its user, spelled here once —
// a broker that cannot be reached or is lost and why, a refusal, a handshake that
// fails, another panel on the same id, the lines left at the end — each with what
// happens next or what to change.
//
// Implemented features:
//   [x] the reasons in words: the broker closed the connection, stopped answering,
//       gave no answer in 5 s, its name cannot be looked up, the system's own words
//       (Connection refused); never the library's "Unknown error"
//   [x] the broker's refusals in words, with what to look at
//   [x] a notice during the run starts "mqtt: "; one about a broker still tried ends
//       "the run goes on and tries again", an error that stops the run never does
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace homeport::connection_notices {

inline constexpr std::string_view kNoAnswer = "no answer in 5 s";

// Why a connection ended or a try failed, from libmosquitto's code and errno.
std::string whyEnded(int rc, int error);
// What the broker's answer to a connect refused (MQTT 3.1.1's codes 1-5).
std::string refusal(int answer, std::string_view clientId, bool userGiven);

// Errors that stop the run at start.
std::string refusedAtStart(std::string_view where, std::string_view refusal);
std::string handshakeFailed(std::string_view where);

// Notices of a run that goes on.
std::string cannotReach(std::string_view where, std::string_view why);
std::string lost(std::string_view where, std::string_view why);
std::string refusedLater(std::string_view where, std::string_view refusal);
std::string handshakeFailedLater(std::string_view where);
std::string connectedAgain(std::string_view where, std::size_t linesToSend);
std::string idTaken(std::string_view clientId);
// The lines that the end could not send, and why: `connected` with no answer within
// `waited`, else a broker away.
std::string linesLeft(std::size_t lines, std::string_view where, bool idTaken, bool connected,
                      std::chrono::milliseconds waited);

}  // namespace homeport::connection_notices
