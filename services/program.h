// Program: what every program of the suite is built on. A program is a class whose
// members are its variables and whose member functions are its steps; it reaches the
// machine only through the service operations it inherits here.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "call_site.h"
#include "device_services.h"
#include "error_course.h"
#include "machine.h"
#include "screen_services.h"

namespace homeport {

class Program : protected ScreenServices, protected DeviceServices, protected ErrorCourse {
 public:
  explicit Program(Machine& machine)
      : ScreenServices(machine), DeviceServices(machine), ErrorCourse(machine), machine_(machine) {}
  virtual ~Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The program from its first statement on; it ends through endProgram.
  virtual void run() = 0;

  // Whether the program's statements carry numbers, which changes how an
  // unhandled error names the failing statement.
  virtual bool statementsCarryNumbers() const { return false; }

 protected:
  using DeviceServices::leftText;
  using DeviceServices::rightText;
  using DeviceServices::textValue;
  Machine& machine() { return machine_; }

 private:
  Machine& machine_;
};

// Runs a program on a machine: the error course around it, and the end. Returns the
// exit status: 0 for the quit keys and a closed window, 1 for an unhandled error.
int runOnMachine(Program& program, Machine& machine);

// Where the source tree was when this build was made; a statement's file is named
// from there.
#ifdef HOMEPORT_SOURCE_ROOT
inline constexpr std::string_view kSourceRoot = HOMEPORT_SOURCE_ROOT;
#else
inline constexpr std::string_view kSourceRoot;
#endif

// A statement's place as an unhandled error's report shows it, "85BD:012D": a 16-bit
// number for its file (as a path inside the source tree below `sourceRoot`), then its
// line, two four-digit upper-case hexadecimal numbers.
std::string addressOf(const Statement& s, std::string_view sourceRoot = kSourceRoot);

using ProgramFactory = std::function<std::unique_ptr<Program>(Machine&)>;

// A lamp that a program draws, for a host that reports it to the house: its name
// (the house's, "atticFan") and a pixel inside it, lit while it shows `onColour`;
// for a home automation system, what a person calls it ("attic fan") and the kind of
// thing it shows, as Home Assistant names the kinds of a binary sensor ("running",
// "heat", "garage_door"; empty: none).
struct WiredLamp {
  std::string_view name;
  int x = 0;
  int y = 0;
  int onColour = 1;
  std::string_view label{};
  std::string_view kind{};
};

// Where a program shows the phase of its day: a text cell where the night's banner
// stands while it is night (and the wake-up banner while the night ends, if the
// program names one), and the countdown's number of minutes.
struct WiredPhase {
  int bannerRow = 0;
  int bannerColumn = 0;
  std::string_view nightBanner;
  int minutesRow = 0;
  int minutesColumn = 0;
  std::string_view wakeUpBanner{};
};

// A state that a program shows in words, for a host that reports it to the house:
// the topic level it goes out on ("cat"), what a person calls it and its kind (as
// for a lamp), and the text cell where `text` stands while the state is `shown`,
// `otherwise` while anything else stands there; `on` is the one of the two that a
// binary sensor shows as on. A text that later lines may scroll up stands on one of
// the `rowsAbove` rows above its own too.
struct WiredState {
  std::string_view level;
  std::string_view label;
  std::string_view kind;
  int row = 0;
  int column = 0;
  std::string_view text;
  std::string_view shown;
  std::string_view otherwise;
  std::string_view on{};
  int rowsAbove = 0;
};

// What a program has wired to the game port, for a host that shows the sensors:
// a few words for each axis and button it uses, empty for the others; and what it
// shows that a host may report (its lamps, its phase, its states in words).
struct Wiring {
  std::array<std::string_view, 4> axes{};
  std::array<std::string_view, 4> axisUnits{};  // "°F", "%": what one step of the axis is
  std::array<std::string_view, 4> buttons{};    // A1, A2, B1, B2
  // Where a live run starts each sensor the program uses, so that the house is calm
  // until someone moves it; headless runs start with nothing connected.
  std::array<std::optional<int>, 4> resting{};
  std::string_view keys;  // what Q or q does, in a line; empty: quits, other keys are ignored
  std::vector<WiredLamp> lamps;
  std::optional<WiredPhase> phase;
  // For a home automation system: each axis and button as a person calls it, without
  // units ("inside temperature", "garage door button"; empty: the words above), a
  // button's kind as for a lamp, and whether it is a switch that is pressed and let
  // go (a flap, a door button) rather than one that stays where it is put.
  std::array<std::string_view, 4> axisLabels{};
  std::array<std::string_view, 4> buttonLabels{};
  std::array<std::string_view, 4> buttonKinds{};
  std::array<bool, 4> momentary{};
  std::vector<WiredState> states;
  bool prints = false;  // whether the program ever prints
};

// A program's main(): reads the command line, builds the machine on the host it
// asks for, runs the program and returns its exit status.
int runProgram(std::string_view name, std::string_view purpose, int argc, char** argv, const ProgramFactory& make,
               const Wiring& wiring = {});

template <class P>
int runProgram(std::string_view name, std::string_view purpose, int argc, char** argv, const Wiring& wiring = {}) {
  return runProgram(
      name, purpose, argc, argv, [](Machine& m) -> std::unique_ptr<Program> { return std::make_unique<P>(m); }, wiring);
}

}  // namespace homeport
