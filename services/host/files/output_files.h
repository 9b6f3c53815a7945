// output_files: the files a run will write, checked before it makes or changes any of
// them, so that a refused command line leaves every file as it was.
#pragma once

#include <optional>
#include <string>

namespace homeport {

enum class OutputKind {
  // Written in place: a file (made when missing), a FIFO or a device such as /dev/null.
  stream,
  // Written beside and renamed into place (a dump): a plain file or none yet, in a
  // folder where a new file can be made.
  replaced,
  // Written in place from its start, never after what is there (a recording): a file
  // that is missing or empty, a FIFO or a device.
  fresh,
};

// Why `path` cannot be written as `kind`, without touching it; nothing when it can.
std::optional<std::string> outputFileProblem(const std::string& path, OutputKind kind);

}  // namespace homeport
