// The error course: one error type for every failing service, and the handler state
// that decides whether an error goes to the program's handler or ends the program.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace homeport {

// Error codes of the services.
namespace err {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kNoResume = 19;
inline constexpr int kResumeWithoutError = 20;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kOutOfPaper = 27;
inline constexpr int kDeviceUnavailable = 68;
}  // namespace err

// The message of an error code; "Unprintable error" for a code that has none.
std::string_view errorMessage(int code);

// Where a program statement stands in its source; service calls record it so that an
// error report can name the failing statement.
struct Statement {
  const char* file = "";
  std::uint32_t line = 0;
};

// What a failing service throws. The runner hands it to the program's handler or
// reports it and ends the program.
class ServiceError : public std::exception {
 public:
  explicit ServiceError(int code) : code_(code), what_("error " + std::to_string(code)) {}
  int code() const { return code_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int code_;
  std::string what_;
};

[[noreturn]] inline void raise(int code) { throw ServiceError(code); }

// How a program run ends: the quit key, a closed window, the script's end, a time
// limit or an unhandled error. Thrown to unwind the program to its runner.
struct ProgramExit {
  int status = 0;
};

// The program's handler and the two states of error trapping (normal and handling).
// The runner owns the course; the program only names places.
using Place = std::function<void()>;

class ErrorTrap {
 public:
  void install(Place handler) { handler_ = std::move(handler); }
  bool installed() const { return static_cast<bool>(handler_); }
  bool handling() const { return handling_; }
  int code() const { return code_; }

  // An error arrives: true when it goes to the handler (which is then entered),
  // false when it must be reported.
  bool take(int code) {
    if (!handler_ || handling_) return false;
    code_ = code;
    handling_ = true;
    return true;
  }
  const Place& handler() const { return handler_; }
  void leave() { handling_ = false; }

 private:
  Place handler_;
  bool handling_ = false;
  int code_ = 0;
};

// Thrown by resumeAt to leave the handler and continue at a place of the program.
struct ResumeJump {
  Place place;
};

}  // namespace homeport
