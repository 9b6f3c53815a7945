// pdf_pages: pages of printed lines drawn as a PDF document with cairo, the text in
// DejaVu Sans Mono (found by fontconfig, its subset embedded), and a file replaced
// whole by another.
//
// Implemented features:
//   [x] 80 columns at 10 characters to the inch, 66 lines at 6 to the inch, real text
//       (selectable, searchable)
//   [x] fanfold: 9.5 × 11 inches with green bars every half inch and tractor-feed holes
//       in the strips beside the perforations; plain: the same, white; A4 and Letter
//       white sheets, the form in their middle
//   [x] a byte that is no printable ASCII shows as "?", as on the window's paper
//   [x] a file replaced in one step: written beside it, synced, renamed over it, the
//       folder synced, the mode of the file it replaces kept
#pragma once

#include <string>
#include <vector>

#include "paper.h"

namespace homeport {

// One page: at most kLinesAPage lines, as printed, without their line ends.
using PageLines = std::vector<std::string>;

// `lines` cut into pages of kLinesAPage.
std::vector<PageLines> pagesOf(const std::vector<std::string>& lines);

// The pages as one PDF document in `pdf`; false and the reason in `error` when the
// font is missing or cairo fails.
bool drawPdf(const std::vector<PageLines>& pages, const Paper& paper, std::string& pdf, std::string& error);

// `bytes` in place of the file at `path` in one step, so that the file is the old one
// or the new one whatever happens meanwhile; false and the reason in `error`.
bool replaceFile(const std::string& path, const std::string& bytes, std::string& error);

// Why no page can be drawn (the font cannot be found); empty when pages can.
std::string fontProblem();

}  // namespace homeport
