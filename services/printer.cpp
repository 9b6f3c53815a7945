#include "printer.h"

#include <algorithm>
#include <string>
#include <utility>

#include "errors.h"

namespace homeport {

namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kFirstPrintable = 32;

}  // namespace

Printer::Printer(PrinterPort* port, Wait wait) : port_(port), wait_(std::move(wait)) {}

void Printer::setPort(PrinterPort* port) {
  port_ = port;
  column_ = 0;
  if (port_) port_->initialise();
}

void Printer::requirePort() const {
  if (!port_) raise(err::kDeviceUnavailable);
}

void Printer::text(std::string_view text) {
  requirePort();
  fitItem(text.size());
  for (const char c : text) put(static_cast<std::uint8_t>(c));
}

void Printer::number(Reading value) {
  requirePort();
  const std::string digits = numberText(value);
  fitItem(digits.size() + 1);
  for (const char c : digits) put(static_cast<std::uint8_t>(c));
  put(' ');
}

void Printer::endLine() {
  requirePort();
  sendLineEnd();
}

void Printer::fitItem(std::size_t length) {
  const auto left = static_cast<std::size_t>(std::max(kColumns - column_, 0));
  if (length > left && column_ != 0) sendLineEnd();
}

void Printer::sendLineEnd() {
  put(kCarriageReturn);
  put(kLineFeed);
}

// What the printer does with one byte: the state set from outside overrides the port.
PortStatus Printer::offer(std::uint8_t byte) {
  switch (state_) {
    case PrinterState::offline: return PortStatus{.busy = true};
    case PrinterState::fault: return PortStatus{.ioError = true};
    case PrinterState::paperOut: return PortStatus{.ioError = true, .paperEnd = true};
    case PrinterState::ready: break;
  }
  return port_->send(byte);
}

// The characters before a failing one have been printed: the port hands over what
// it still holds before the error goes to the program.
void Printer::fail(int code) {
  if (port_) port_->flush();
  raise(code);
}

void Printer::put(std::uint8_t byte) {
  PortStatus status = offer(byte);
  if (status.busy) {
    // Whatever ends the wait (the byte taken, the time-out, the end of the run) ends
    // the waiting.
    waiting_ = true;
    struct Waiting {
      bool& flag;
      ~Waiting() { flag = false; }
    } waiting{waiting_};
    for (Time waited = 0; status.busy; status = offer(byte)) {
      if (waited >= kTimeOut) {
        if (state_ == PrinterState::ready) port_->timedOut();
        fail(err::kDeviceTimeout);
      }
      const Time step = std::min(kBusyPoll, kTimeOut - waited);
      wait_(step);
      waited += step;
    }
  }
  if (const int code = errorCodeFor(status)) fail(code);
  for (const Watcher& watcher : watchers_) watcher(byte);

  if (byte == kCarriageReturn) {
    column_ = 0;
  } else if (byte >= kFirstPrintable && ++column_ == kColumns) {
    sendLineEnd();
  }
}

}  // namespace homeport
