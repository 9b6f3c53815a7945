#include "screen_dumps.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace homeport {

namespace {

[[noreturn]] void failWith(const char* kind, const std::string& path, const std::string& reason) {
  throw DumpError(std::string(kind) + " " + path + ": " + reason);
}

// A dump being written: a new file beside its place, renamed into the place only
// once it is whole, so that a dump is either complete or absent (a full disk leaves
// no empty picture), and a reader never sees half of one.
class ReplacingFile {
 public:
  ReplacingFile(const char* kind, std::string path) : kind_(kind), path_(std::move(path)) {
    // Only a plain file is replaced: a rename would put the dump in place of a
    // device, a FIFO or a link's target's link.
    struct stat st {};
    const bool replacing = ::lstat(path_.c_str(), &st) == 0;
    if (replacing && !S_ISREG(st.st_mode)) failWith(kind_, path_, "not a plain file");
    const std::filesystem::path place(path_);
    for (int attempt = 0; file_ == nullptr; ++attempt) {
      temp_ = (place.parent_path() / ("." + place.filename().string() + "." + std::to_string(::getpid()) + "." +
                                      std::to_string(attempt) + ".tmp"))
                  .string();
      // A new dump has the mode the umask gives; one that replaces a file keeps that
      // file's mode (a private 0600 stays private), and is private until it has it.
      const int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
      if (fd < 0 && errno == EEXIST && attempt < 100) continue;
      if (fd < 0) failWith(kind_, path_, std::strerror(errno));
      // Where the folder keeps no modes, the dump stays at 0600, the narrower.
      if (replacing) (void)::fchmod(fd, st.st_mode & 0777);
      file_ = ::fdopen(fd, "wb");
      if (file_ == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp_.c_str());
        failWith(kind_, path_, std::strerror(error));
      }
    }
  }
  ~ReplacingFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (!done_) ::unlink(temp_.c_str());
  }
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  std::FILE* get() const { return file_; }
  [[noreturn]] void fail(const std::string& reason) const { failWith(kind_, path_, reason); }

  // A write that failed, or a close that did (a full disk shows only there), fails
  // the dump and leaves the place as it was.
  void finish() {
    const int writeError = std::ferror(file_) != 0 ? errno : 0;
    const int closeError = std::fclose(file_) != 0 ? errno : 0;
    file_ = nullptr;
    if (writeError != 0 || closeError != 0) fail(std::strerror(writeError != 0 ? writeError : closeError));
    if (::rename(temp_.c_str(), path_.c_str()) != 0) fail(std::strerror(errno));
    done_ = true;
  }

 private:
  const char* kind_;
  std::string path_;
  std::string temp_;
  std::FILE* file_ = nullptr;
  bool done_ = false;
};

// The pixels (row by row) as the bytes of an 8-bit RGB PNG; false, with libpng's
// reason in `error`, when they cannot be encoded.
bool encodePng(int width, int height, const std::vector<Rgb>& pixels, std::string& png, std::string& error) {
  std::vector<png_byte> rows;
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

  // Asked first for the size, then written into a buffer of that size.
  png_alloc_size_t size = 0;
  bool done = png_image_write_to_memory(&image, nullptr, &size, 0, rows.data(), 0, nullptr) != 0;
  if (done) {
    png.assign(size, '\0');
    done = png_image_write_to_memory(&image, png.data(), &size, 0, rows.data(), 0, nullptr) != 0;
    png.resize(size);
  }
  if (!done) error = image.message;
  png_image_free(&image);
  return done;
}

// Writes the pixels as a PNG file; a failure names the dump's `kind`.
void writePng(const char* kind, int width, int height, const std::vector<Rgb>& pixels, const std::string& path) {
  std::string png, error;
  if (!encodePng(width, height, pixels, png, error)) failWith(kind, path, error);
  ReplacingFile file(kind, path);
  if (std::fwrite(png.data(), 1, png.size(), file.get()) != png.size() && std::ferror(file.get()) == 0) {
    file.fail("short write");
  }
  file.finish();
}

}  // namespace

std::string snapshotPng(const Screen& screen) {
  std::string png, error;
  if (!encodePng(screen.width(), screen.height(), screen.rgbFrame(), png, error)) {
    throw DumpError("snapshot: " + error);
  }
  return png;
}

void writeSnapshot(const Screen& screen, const std::string& path) {
  writePng("snapshot", screen.width(), screen.height(), screen.rgbFrame(), path);
}

void writePicture(const Picture& picture, const std::string& path) {
  writePng("picture", picture.width, picture.height, picture.pixels, path);
}

void writeScreenText(const Screen& screen, const std::string& path) {
  ReplacingFile file("screen", path);
  for (const std::string& row : screen.textGrid()) {
    std::fputs(row.c_str(), file.get());
    std::fputc('\n', file.get());
  }
  file.finish();
}

Picture readSnapshot(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    throw DumpError("snapshot " + path + ": " + image.message);
  }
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
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) p.pixels.push_back(Rgb{bytes[i], bytes[i + 1], bytes[i + 2]});
  return p;
}

}  // namespace homeport
