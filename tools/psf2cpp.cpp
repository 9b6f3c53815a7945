// psf2cpp FONT.psf.gz OUT.cpp — writes the 256 glyphs of an 8 × 8 PSF (version 1)
// console font as the table behind homeport::glyphs8x8().
#include <zlib.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: psf2cpp FONT.psf.gz OUT.cpp\n");
    return 2;
  }
  gzFile in = gzopen(argv[1], "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "psf2cpp: cannot open %s (install Debian's console-data)\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> bytes;
  unsigned char buf[4096];
  int n = 0;
  while ((n = gzread(in, buf, sizeof buf)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  gzclose(in);
  // PSF1: magic 0x36 0x04, a mode byte, the bytes per glyph; 256 glyphs follow.
  if (bytes.size() < 4 + 256 * 8 || bytes[0] != 0x36 || bytes[1] != 0x04 || bytes[3] != 8) {
    std::fprintf(stderr, "psf2cpp: %s is not an 8 x 8 PSF1 font\n", argv[1]);
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "psf2cpp: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fprintf(out, "// Generated at build time from %s. Do not edit.\n", argv[1]);
  std::fprintf(out, "#include \"font.h\"\n\nnamespace homeport {\n\n");
  std::fprintf(out, "const std::array<std::uint8_t, 256 * 8>& glyphs8x8() {\n");
  std::fprintf(out, "  static const std::array<std::uint8_t, 256 * 8> glyphs{{\n");
  for (int i = 0; i < 256 * 8; ++i) {
    std::fprintf(out, "%s0x%02x,%s", i % 8 == 0 ? "      " : "", bytes[static_cast<std::size_t>(4 + i)],
                 i % 8 == 7 ? "\n" : " ");
  }
  std::fprintf(out, "  }};\n  return glyphs;\n}\n\n}  // namespace homeport\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
