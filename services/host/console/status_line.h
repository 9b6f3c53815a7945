// status_line: the line a live host shows under the picture — the program, its
// sensors' values, the printer state and the console key. It is assembled here only,
// from fields in order; another part of the host (the house's broker) adds its own.
//
// Implemented features:
//   [x] the program's name, each wired axis and button by its caption, the printer
//   [x] whatever fields are added, then the console key and "Q quits"
//   [x] fitted to a width: the least needed fields first take their short form
//       ("91°F" for "inside temp F 91"), and the short readings move to the front;
//       then fields are left out: the buttons and added fields, the printer, the
//       program, the readings from the right; the console key and "Q quits" stay
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "machine.h"
#include "program.h"

namespace homeport {

class StatusLine {
 public:
  using Field = std::function<std::string(Machine&)>;

  // The program, its sensors (from `wiring`), the printer, the console key and the
  // key that quits.
  StatusLine(std::string_view program, const Wiring& wiring);

  // How much a field is needed when the line is too long: the least needed go first.
  enum class Need { low, middle, high };

  // Another field, shown after those before it and before the keys; an empty
  // text leaves it out. `brief`, if given, is its short form for a narrow line.
  void addField(Field field, Need need = Need::low, Field brief = {});

  // The line for `width` columns (cut only when even the program and the key are
  // too long for it).
  std::string text(Machine& machine, std::size_t width) const;

 private:
  struct Entry {
    Field field;
    Need need;
    Field brief;
    bool leads;  // in short, shown before the rest
  };
  std::vector<Entry> fields_;
  std::vector<Entry> keys_;
};

}  // namespace homeport
