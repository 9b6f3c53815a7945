#include "pdf_pages.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace homeport {

namespace {

constexpr double kPointsAnInch = 72;
constexpr double kLineHeight = kPointsAnInch / kLinesToTheInch;
constexpr double kCharacterWidth = kPointsAnInch / kCharactersToTheInch;
constexpr double kFormHeight = kLinesAPage * kLineHeight;  // 11 inches
constexpr double kLineWidth = 80 * kCharacterWidth;        // 8 inches
constexpr const char* kFontFamily = "DejaVu Sans Mono";

struct Sheet {
  double width;
  double height;
};

Sheet sheetOf(PaperSize size) {
  switch (size) {
    case PaperSize::a4: return {595.276, 841.890};
    case PaperSize::letter: return {612, 792};
    case PaperSize::fanfold: break;
  }
  return {9.5 * kPointsAnInch, kFormHeight};
}

// The printer's one font, looked up once: fontconfig finds it by its name, so that a
// font package that moves its files changes nothing here.
struct PrinterFont {
  cairo_font_face_t* face = nullptr;
  double size = 0;  // the size whose advance is one column
  std::string problem;
};

const PrinterFont& printerFont() {
  static PrinterFont font;
  static std::once_flag looked;
  std::call_once(looked, [] {
    FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(kFontFamily));
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, wanted, &result);
    FcPatternDestroy(wanted);
    FcChar8* family = nullptr;
    // fontconfig answers with its nearest font when the one asked for is missing; a
    // page in another font's widths would not keep its columns.
    if (found == nullptr || FcPatternGetString(found, FC_FAMILY, 0, &family) != FcResultMatch ||
        std::strcmp(reinterpret_cast<const char*>(family), kFontFamily) != 0) {
      if (found != nullptr) FcPatternDestroy(found);
      font.problem =
          std::string("the printer's font ") + kFontFamily + " is not installed (Debian's fonts-dejavu-core has it)";
      return;
    }
    font.face = cairo_ft_font_face_create_for_pattern(found);
    FcPatternDestroy(found);  // the face keeps its own reference
    cairo_matrix_t unit;
    cairo_matrix_init_identity(&unit);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(font.face, &unit, &unit, options);
    cairo_text_extents_t extents{};
    cairo_scaled_font_text_extents(scaled, "M", &extents);
    cairo_scaled_font_destroy(scaled);
    cairo_font_options_destroy(options);
    if (extents.x_advance <= 0) {
      font.problem = std::string("the printer's font ") + kFontFamily + " has no width";
      return;
    }
    font.size = kCharacterWidth / extents.x_advance;
  });
  return font;
}

cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Green bars half an inch high, every other half inch, across the paper between its
// strips; the tractor-feed holes in the strips, half an inch apart.
void drawContinuousPaper(cairo_t* cr, const Sheet& sheet, double top) {
  constexpr double kStrip = 0.5 * kPointsAnInch;
  constexpr double kBand = 3 * kLineHeight;
  cairo_set_source_rgb(cr, 0.82, 0.93, 0.82);
  for (double y = top; y < top + kFormHeight; y += 2 * kBand)
    cairo_rectangle(cr, kStrip, y, sheet.width - 2 * kStrip, kBand);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
  cairo_set_line_width(cr, 0.5);
  const double dash[] = {2, 2};
  cairo_set_dash(cr, dash, 2, 0);
  for (const double x : {kStrip, sheet.width - kStrip}) {
    cairo_move_to(cr, x, top);
    cairo_line_to(cr, x, top + kFormHeight);
  }
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  constexpr double kHoleRadius = 5.0 / 64 * kPointsAnInch;
  cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
  for (double y = top + kStrip / 2; y < top + kFormHeight; y += kStrip) {
    for (const double x : {kStrip / 2, sheet.width - kStrip / 2}) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, kHoleRadius, 0, 6.283185307179586);
    }
  }
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
}

std::string shownText(const std::string& line) {
  std::string out = line;
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u > 126) c = '?';
  }
  return out;
}

}  // namespace

std::string fontProblem() { return printerFont().problem; }

std::vector<PageLines> pagesOf(const std::vector<std::string>& lines) {
  std::vector<PageLines> pages;
  for (std::size_t i = 0; i < lines.size(); i += kLinesAPage) {
    const auto end = std::min(lines.size(), i + kLinesAPage);
    pages.emplace_back(lines.begin() + static_cast<std::ptrdiff_t>(i),
                       lines.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return pages;
}

bool drawPdf(const std::vector<PageLines>& pages, const Paper& paper, std::string& pdf, std::string& error) {
  const PrinterFont& font = printerFont();
  if (font.face == nullptr) {
    error = font.problem;
    return false;
  }
  pdf.clear();
  const Sheet sheet = sheetOf(paper.size);
  // The line in the middle of the sheet, to the nearest tenth of an inch from its
  // edge: each column then starts at a whole tenth, as a printer's head steps.
  const double left = std::round((sheet.width - kLineWidth) / 2 / kCharacterWidth) * kCharacterWidth;
  const double top = (sheet.height - kFormHeight) / 2;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendTo, &pdf, sheet.width, sheet.height);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "homeport");
  cairo_t* cr = cairo_create(surface);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  // The paper drawn once and laid under every page: the document holds it once, and
  // each page costs only its text.
  cairo_surface_t* ground = nullptr;
  if (paper.greenBar) {
    const cairo_rectangle_t extents{0, 0, sheet.width, sheet.height};
    ground = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    cairo_t* g = cairo_create(ground);
    drawContinuousPaper(g, sheet, top);
    cairo_destroy(g);
  }
  for (const PageLines& page : pages) {
    if (ground != nullptr) {
      cairo_set_source_surface(cr, ground, 0, 0);
      cairo_paint(cr);
    }
    cairo_set_font_face(cr, font.face);
    cairo_set_font_size(cr, font.size);
    cairo_set_font_options(cr, options);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // The baseline a little above the foot of its sixth of an inch, as a printer's
    // head leaves room under the letters.
    for (std::size_t i = 0; i < page.size(); ++i) {
      if (page[i].empty()) continue;
      cairo_move_to(cr, left, top + static_cast<double>(i) * kLineHeight + 0.78 * kLineHeight);
      cairo_show_text(cr, shownText(page[i]).c_str());
    }
    cairo_show_page(cr);
  }
  cairo_font_options_destroy(options);
  if (ground != nullptr) cairo_surface_destroy(ground);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = std::string("cairo cannot draw the pages: ") + cairo_status_to_string(status);
    return false;
  }
  return true;
}

bool replaceFile(const std::string& path, const std::string& bytes, std::string& error) {
  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  // Beside the file, in its folder: a rename within one file system is one step.
  const std::string beside = (folder / ("." + target.filename().string() + ".part")).string();
  auto fail = [&](const std::string& what) {
    error = what + ": " + std::strerror(errno);
    return false;
  };
  struct stat old {};
  const bool replaces = ::stat(path.c_str(), &old) == 0;
  const int fd = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return fail("cannot write " + beside);
  if (replaces) (void)::fchmod(fd, old.st_mode & 07777);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      const int why = errno;
      ::close(fd);
      ::unlink(beside.c_str());
      errno = why;
      return fail("cannot write " + path);
    }
    done += static_cast<std::size_t>(n);
  }
  // Synced before the rename: a machine that stops just after it shows the new file
  // whole, never a name on a file whose blocks were not written yet.
  const bool synced = ::fsync(fd) == 0;
  const int syncError = errno;
  const bool closed = ::close(fd) == 0;
  if (!synced || !closed) {
    const int why = synced ? errno : syncError;
    ::unlink(beside.c_str());
    errno = why;
    return fail("cannot write " + path);
  }
  if (::rename(beside.c_str(), path.c_str()) != 0) {
    const int why = errno;
    ::unlink(beside.c_str());
    errno = why;
    return fail("cannot replace " + path);
  }
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace homeport
