// anchor_nothing — the least a program of ours can be: linked to libpng and the C++
// runtime only, it asks libpng its version and exits 0. scripts/bench times its start
// beside `homepanel --version`, so that the start-up cost of the libraries a run binds
// reads as a ratio to the dynamic loader's own floor.
#include <png.h>

#include <string>

int main(int argc, char** argv) {
  // One call into each library, so that neither is dropped at link time.
  const std::string name = argc > 0 ? argv[0] : "";
  return png_access_version_number() == 0 && name.empty() ? 1 : 0;
}
