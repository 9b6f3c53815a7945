/*
 * Picks the port by the destination's prefix and saves finished lines as a PDF, with each
 * failure's reason left in `error`.
 */
#include "paper_port.h"

#include "cups_paper_port.h"
#include "pdf_pages.h"
#include "pdf_paper_port.h"

namespace homeport {

std::unique_ptr<PaperPort> openPaperPort(const PaperSetup& setup, std::string& error) {
  if (setup.destination.starts_with(kPdfPrefix)) return openPdfPaperPort(setup, error);
  if (setup.destination.starts_with(kCupsPrefix)) return openCupsPaperPort(setup, error);
  error = "--printer " + setup.destination + " makes no pages";
  return nullptr;
}

bool savePagesAsPdf(const std::vector<std::string>& lines, const std::string& path, const Paper& paper,
                    std::string& error) {
  std::string pdf;
  // Drawing comes first, so a missing font fails before the file at `path` is touched.
  return drawPdf(pagesOf(lines), paper, pdf, error) && replaceFile(path, pdf, error);
}

}  // namespace homeport
