// Printer: the line printer as the programs see it. It counts the printer column,
// applies the item rules of a print line at 80 columns and turns the printer's answer
// to each character into an error. It reaches the paper only through a PrinterPort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "printer_port.h"
#include "reading.h"
#include "timing.h"

namespace homeport {

// What the printer says of itself, as the outside (a script, a live host) sets it.
// Anything but ready overrides what the port answers.
enum class PrinterState { ready, offline, fault, paperOut };

class Printer {
 public:
  static constexpr int kColumns = 80;
  // How long a character may wait for a printer that does not take it: 20 seconds,
  // long enough for a slow printer to finish a page feed.
  static constexpr Time kTimeOut = 20 * kUnitsPerSecond;
  // How often a waiting character asks the printer again: once a system clock tick.
  static constexpr Time kBusyPoll = kSystemTick;

  // Waits `duration` on the machine's clock; outside events arrive during the wait.
  using Wait = std::function<void(Time duration)>;
  // Hears each byte the printer took, in order: the paper as a watcher sees it.
  using Watcher = std::function<void(std::uint8_t byte)>;

  // With no port the machine has no printer port: every operation is "Device
  // Unavailable".
  Printer(PrinterPort* port, Wait wait);

  // Attaches the port (or none) and initialises it.
  void setPort(PrinterPort* port);
  bool hasPort() const { return port_ != nullptr; }

  void setState(PrinterState state) { state_ = state; }
  PrinterState state() const { return state_; }
  void addWatcher(Watcher watcher) { watchers_.push_back(std::move(watcher)); }
  // True while a character waits for a printer that has not taken it.
  bool waiting() const { return waiting_; }

  // The items of a print line. Each character goes out at once; a character the
  // printer refuses raises its error, the ones before it having been printed.
  void text(std::string_view text);
  void number(Reading value);
  void endLine();

  // Printable characters since the last line end: 0–79, or 80 when the automatic line
  // end after the 80th failed.
  int column() const { return column_; }

 private:
  void requirePort() const;
  [[noreturn]] void fail(int code);
  void fitItem(std::size_t length);
  void put(std::uint8_t byte);
  void sendLineEnd();
  PortStatus offer(std::uint8_t byte);

  PrinterPort* port_;
  Wait wait_;
  PrinterState state_ = PrinterState::ready;
  std::vector<Watcher> watchers_;
  bool waiting_ = false;
  int column_ = 0;
};

}  // namespace homeport
