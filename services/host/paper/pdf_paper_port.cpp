/*
 * Gathers printed bytes into pages and rewrites the whole PDF from memory each time. A completed
 * page leaves the feed for pages_, while a part-page is only copied out and stays in the feed to
 * be filled. Only send() returns a failed write to its caller; flush() and clockAt() just have it
 * told.
 */
#include "pdf_paper_port.h"

#include <string>
#include <vector>

#include "page_feed.h"
#include "pdf_pages.h"

namespace homeport {

namespace {

class PdfPaperPort final : public PaperPort {
 public:
  PdfPaperPort(std::string path, const PaperSetup& setup)
      : path_(std::move(path)), paper_(setup.paper), tell_(setup.tell) {}
  ~PdfPaperPort() override { flush(); }
  PdfPaperPort(const PdfPaperPort&) = delete;
  PdfPaperPort& operator=(const PdfPaperPort&) = delete;

  PortStatus send(std::uint8_t byte) override {
    if (!feed_.take(byte)) return {};
    // Kept before the write and whatever its result, so a later write that succeeds still includes
    // this page.
    pages_.push_back(feed_.takePage());
    return write(pages_);
  }

  void flush() override {
    if (feed_.hasPart()) (void)write(withPart());
  }

  void clockAt(Time now) override {
    if (feed_.idleMinuteAt(now)) (void)write(withPart());
  }

 private:
  std::vector<PageLines> withPart() const {
    std::vector<PageLines> pages = pages_;
    // With two full pages and ten lines waiting, the document gets three pages and pages_ still
    // holds two.
    pages.push_back(feed_.part());
    return pages;
  }

  PortStatus write(const std::vector<PageLines>& pages) {
    std::string pdf, error;
    if (!drawPdf(pages, paper_, pdf, error) || !replaceFile(path_, pdf, error)) {
      // Told once for each new reason: a disk that stays full says so once.
      if (error != told_) tell_("printer pdf:" + path_ + ": " + error);
      told_ = error;
      return PortStatus{.ioError = true};
    }
    // A success forgets the reason, so the same failure coming back is told again.
    told_.clear();
    return {};
  }

  std::string path_;
  Paper paper_;
  std::function<void(const std::string&)> tell_;
  PageFeed feed_;
  std::vector<PageLines> pages_;  // every completed page, drawn again with each new one
  std::string told_;
};

}  // namespace

std::unique_ptr<PaperPort> openPdfPaperPort(const PaperSetup& setup, std::string& error) {
  error = fontProblem();
  if (!error.empty()) return nullptr;
  return std::make_unique<PdfPaperPort>(pdfFileOf(setup.destination), setup);
}

}  // namespace homeport
