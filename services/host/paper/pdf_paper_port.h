// pdf_paper_port: the printer whose paper is a PDF file, every completed page in it
// whatever becomes of the run.
//
// Implemented features:
//   [x] each page written whole as it fills: the document of every page so far drawn
//       again and put in place of the file in one step (a new file beside it, synced,
//       renamed over it), so that a run killed at any moment leaves a PDF of every
//       completed page
//   [x] the part-page written too after a minute of the program's time with nothing
//       printed, at a printer fault and at the end; the lines after it go on the same
//       page, as on continuous paper, and the page is written again as it fills
//   [x] a file that cannot be written is a Device Fault, told with the reason
//   [ ] each page costs a drawing of the whole document: a run of thousands of pages
//       spends more on each new page (scripts/bench-paper measures it)
#pragma once

#include <memory>

#include "paper_port.h"

namespace homeport {

std::unique_ptr<PaperPort> openPdfPaperPort(const PaperSetup& setup, std::string& error);

}  // namespace homeport
