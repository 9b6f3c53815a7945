// paper: the sheets the printer's lines go on, and the two destinations that make
// pages of them (a PDF file, a CUPS queue), as the command line names them. Words and
// values only, so that the command line and the window read them without the library
// that draws the pages.
//
// Implemented features:
//   [x] --paper fanfold (11-inch continuous paper, green bars and tractor-feed holes),
//       plain (the same paper, white), a4 and letter (white sheets)
//   [x] 66 lines a page at 6 lines to the inch, 80 columns at 10 characters to the
//       inch, on every paper: the form of 11 inches, set in the middle of a taller sheet
//   [x] pdf:FILE, cups:QUEUE and cups: (the default queue) told apart from the other
//       destinations
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace homeport {

enum class PaperSize { fanfold, a4, letter };

struct Paper {
  PaperSize size = PaperSize::fanfold;
  bool greenBar = true;  // the bars and the holes of continuous paper

  friend bool operator==(const Paper&, const Paper&) = default;
};

// The printer's form: a page is 66 lines of 80 columns, as on 11-inch fanfold at six
// lines and ten characters to the inch.
inline constexpr int kLinesAPage = 66;
inline constexpr int kLinesToTheInch = 6;
inline constexpr int kCharactersToTheInch = 10;

// The paper --paper names; nothing for a word that names none.
inline std::optional<Paper> paperNamed(std::string_view word) {
  if (word == "fanfold") return Paper{};
  if (word == "plain") return Paper{PaperSize::fanfold, false};
  if (word == "a4") return Paper{PaperSize::a4, false};
  if (word == "letter") return Paper{PaperSize::letter, false};
  return std::nullopt;
}

inline constexpr std::string_view kPdfPrefix = "pdf:";
inline constexpr std::string_view kCupsPrefix = "cups:";

// A --printer that makes pages: pdf:FILE, cups:QUEUE or cups:.
inline bool makesPages(std::string_view destination) {
  return destination.starts_with(kPdfPrefix) || destination.starts_with(kCupsPrefix);
}

// The file of pdf:FILE; empty for anything else.
inline std::string pdfFileOf(std::string_view destination) {
  return destination.starts_with(kPdfPrefix) ? std::string(destination.substr(kPdfPrefix.size())) : std::string();
}

// The queue of cups:QUEUE, empty for the default queue; nothing when it is no queue.
inline std::optional<std::string> cupsQueueOf(std::string_view destination) {
  if (!destination.starts_with(kCupsPrefix)) return std::nullopt;
  return std::string(destination.substr(kCupsPrefix.size()));
}

}  // namespace homeport
