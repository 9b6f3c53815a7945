// Machine: the devices of one program run, bound to one clock and one host.
// Device models stay pure; the machine moves time and hands over outside events.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include "call_site.h"

#include "clock.h"
#include "errors.h"
#include "gameport.h"
#include "host.h"
#include "keyboard.h"
#include "printer.h"
#include "screen.h"
#include "sound.h"

namespace homeport {

class CommandListener;  // the edge's (events/carry_out.h)

class Machine {
 public:
  Machine(Clock& clock, Host& host) : clock_(clock), host_(&host) {}

  Clock& clock() { return clock_; }
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Keyboard& keyboard() { return keyboard_; }
  GamePort& gamePort() { return gamePort_; }
  ErrorTrap& trap() { return trap_; }
  Sound& sound() { return sound_; }
  Printer& printer() { return printer_; }

  void setHost(Host& host) { host_ = &host; }
  // The printer's destination; until one is set the machine has no printer port.
  void setPrinterPort(std::unique_ptr<PrinterPort> port) {
    printer_.setPort(port.get());
    printerPort_ = std::move(port);
  }
  // A listener to every part of the sound as it starts (a speaker, a log).
  void addSoundSink(SoundSink* sink) { sound_.addSink(sink); }

  // A run still going after `limit` ends with status 124.
  void setTimeLimit(Time limit) { timeLimit_ = limit; }

  // One input read by a service: the clock's step, then every outside event now due.
  void inputRead();

  // A wait inside a service until `t`. Outside events arrive at their own times
  // during it. With `stopOnBreak`, a Ctrl-Break ends the wait early (false).
  bool waitUntil(Time t, bool stopOnBreak = false);

  // Outside events, as the hosts hand them over.
  void typeKey(std::string text) { keyboard_.type(std::move(text)); }
  void setAxis(int axis, std::optional<int> value) { gamePort_.setSensor(axis, value); }
  // A button change at `at` (default: now); the latches see it from that time on.
  void setButton(Button b, bool down, std::optional<Time> at = std::nullopt) {
    gamePort_.setButton(b, down, at.value_or(clock_.now()));
  }
  // A tap at `at` (default: now): down until the program has read it down once.
  void tapButton(Button b, std::optional<Time> at = std::nullopt) { gamePort_.tapButton(b, at.value_or(clock_.now())); }
  void ctrlBreak();
  void setPrinterState(PrinterState state) { printer_.setState(state); }
  PrinterState printerState() const { return printer_.state(); }

  // Whoever hears the outside commands carried out on this machine (a recording). The
  // machine only keeps it for the edge, where commands are carried out.
  void setCommandListener(CommandListener* listener) { commandListener_ = listener; }
  CommandListener* commandListener() const { return commandListener_; }

  // The statement that the program is running, as its last service call named it.
  void at(const Statement& s) { statement_ = s; }
  void at(const Here& here) { statement_ = Statement{here.file_name(), here.line()}; }
  const Statement& statement() const { return statement_; }

 private:
  void checkTimeLimit();

  // The sound's time: this machine's clock, and its waits cut short by a break.
  class SoundTime final : public SoundClock {
   public:
    explicit SoundTime(Machine& machine) : machine_(machine) {}
    Time now() override { return machine_.clock_.now(); }
    bool waitUntil(Time t) override { return machine_.waitUntil(t, true); }

   private:
    Machine& machine_;
  };

  Clock& clock_;
  Host* host_;
  Screen screen_;
  Keyboard keyboard_;
  GamePort gamePort_;
  ErrorTrap trap_;
  Statement statement_;
  std::optional<Time> timeLimit_;
  CommandListener* commandListener_ = nullptr;
  bool breakSeen_ = false;
  std::unique_ptr<PrinterPort> printerPort_;
  Printer printer_{nullptr, [this](Time d) { waitUntil(clock_.now() + d); }};
  SoundTime soundTime_{*this};
  Sound sound_{soundTime_};
};

}  // namespace homeport
