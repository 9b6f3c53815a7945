/*
 * Writes a screen or a picture as an RGB PNG, or a screen as lines of text, and reads a PNG back
 * into pixels. The writers open the file at its own place, send the content through stdio and end
 * in one checked close. Failures come out as a DumpError that names the kind of dump, the path and
 * the reason.
 */
#include "dumps.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace homeport {

namespace {

[[noreturn]] void failWith(const char* kind, const std::string& path, const std::string& reason) {
  throw DumpError(std::string(kind) + " " + path + ": " + reason);
}

// Opens `path` for writing, or fails with the system's reason.
std::FILE* create(const char* kind, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) failWith(kind, path, std::strerror(errno));
  return file;
}

// Closes a file written by `kind`; a write that failed, or a close that did (a full
// disk shows only there), fails the dump.
void close(std::FILE* file, const char* kind, const std::string& path) {
  const int writeError = std::ferror(file) != 0 ? errno : 0;
  // Closed even after a failed write, so the handle is released before the throw below.
  const int closeError = std::fclose(file) != 0 ? errno : 0;
  if (writeError != 0 || closeError != 0) failWith(kind, path, std::strerror(writeError != 0 ? writeError : closeError));
}

// Writes the pixels (row by row) as an 8-bit RGB PNG; a failure names the dump's `kind`.
void writePng(const char* kind, int width, int height, const std::vector<Rgb>& pixels, const std::string& path) {
  std::vector<png_byte> rows;
  // Three bytes a pixel with no padding: 320 × 200 pixels make 192,000 bytes.
  rows.reserve(pixels.size() * 3);
  for (const Rgb& p : pixels) {
    rows.push_back(p.r);
    rows.push_back(p.g);
    rows.push_back(p.b);
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;

  std::FILE* file = create(kind, path);
  // The samples already have 8 bits, so no conversion is asked for; a row stride of 0 tells libpng
  // that the rows lie packed one after another.
  const int written = png_image_write_to_stdio(&image, file, 0, rows.data(), 0, nullptr);
  const std::string pngMessage = image.message;
  png_image_free(&image);
  if (written == 0) {
    // Closed without the checks of close(), because libpng's own message is the reason to report.
    std::fclose(file);
    failWith(kind, path, pngMessage);
  }
  close(file, kind, path);
}

}  // namespace

void writeSnapshot(const Screen& screen, const std::string& path) {
  writePng("snapshot", screen.width(), screen.height(), screen.rgbFrame(), path);
}

void writePicture(const Picture& picture, const std::string& path) {
  writePng("picture", picture.width, picture.height, picture.pixels, path);
}

void writeScreenText(const Screen& screen, const std::string& path) {
  std::FILE* file = create("screen", path);
  // The writes are not checked one by one: the stream keeps its error flag until close() reads it.
  for (const std::string& row : screen.textGrid()) {
    std::fputs(row.c_str(), file);
    std::fputc('\n', file);
  }
  close(file, "screen", path);
}

Picture readSnapshot(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    throw DumpError("snapshot " + path + ": " + image.message);
  }
  // Set between the two calls: the first has read the size from the header, and the second
  // converts the pixels to this format. PNG_IMAGE_SIZE depends on it too, so it must come before
  // the buffer is made.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) {
    const std::string message = image.message;
    png_image_free(&image);
    throw DumpError("snapshot " + path + ": " + message);
  }
  Picture p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.pixels.reserve(bytes.size() / 3);
  // Takes whole triples only: with 6 bytes, i is 0 and then 3, and the loop stops at 6.
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) p.pixels.push_back(Rgb{bytes[i], bytes[i + 1], bytes[i + 2]});
  return p;
}

}  // namespace homeport
