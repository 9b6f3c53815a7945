// The narrow interface between the machine and the world outside it. A host turns
// the outside into time-stamped events and hands them over when they are due; the
// machine never asks it for anything else. The runner asks a few things more of a live
// host, each a method that does nothing, or says no, where the host has no such part.
#pragma once

#include <optional>
#include <vector>

#include "timing.h"

namespace homeport {

class Machine;
class VolumeKnob;  // the sound card's loudness, as the hosts' volume keys turn it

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

  // The machine is wired and about to run: a host that shows more of it than the
  // events it hands over (the window's paper) starts watching it here.
  virtual void attach(Machine& /*machine*/) {}

  // The speaker whose volume the host's keys turn; none is given where there is no
  // sound card, and the keys then say so.
  virtual void setVolumeKnob(VolumeKnob* /*knob*/) {}

  // True when the host's picture is on standard output, so that whatever else is
  // meant for a person there (a console reply) waits on standard error instead.
  virtual bool drawsOnStandardOutput() const { return false; }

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
