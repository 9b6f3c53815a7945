// The narrow interface between the machine and the world outside it. A host turns
// the outside into time-stamped events and hands them over when they are due; the
// machine never asks it for anything else.
#pragma once

#include <optional>
#include <vector>

#include "timing.h"

namespace homeport {

class Machine;

// A source of outside events beside the host's own: a console, a pipe, the house's
// broker. Whatever it holds is handed over at the machine's next input read.
class EventSource {
 public:
  virtual ~EventSource() = default;
  virtual void deliverDue(Machine& machine) = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // Another source of events, handed over after the host's own; it must outlive
  // the run.
  void addSource(EventSource& source) { sources_.push_back(&source); }

  // The host's own events due now, then those of every other source.
  void deliverAll(Machine& machine) {
    deliverDue(machine);
    for (EventSource* source : sources_) source->deliverDue(machine);
  }

  // When the next outside event may be due, if that is known. A wait inside a
  // service is cut at these times so that each event arrives at its own time.
  virtual std::optional<Time> nextEventTime(Time now) = 0;

  // Hands every outside event due by the machine's clock to the machine, in order.
  virtual void deliverDue(Machine& machine) = 0;

  // The program has ended with `status`; the machine is as it left it.
  virtual void programEnded(Machine& /*machine*/, int /*status*/) {}

 private:
  std::vector<EventSource*> sources_;
};

// A host with no outside at all: no events ever come.
class NullHost final : public Host {
 public:
  std::optional<Time> nextEventTime(Time /*now*/) override { return std::nullopt; }
  void deliverDue(Machine& /*machine*/) override {}
};

}  // namespace homeport
