/*
 * Decides whether a path can be written in the way its kind calls for, and answers with a reason
 * in words or with nothing. The path itself is looked at first; its folder is asked about when the
 * file is missing or is to be replaced. The checks only read the file system's state, so they make
 * and change nothing.
 */
#include "output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace homeport {

namespace {

std::optional<std::string> folderProblem(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare name such as "out.png" has no parent path, so the current folder stands in for it.
  const std::string dir = parent.empty() ? std::string(".") : parent.string();
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return "the folder " + dir + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return dir + " is not a folder";
  // Making a new entry in a folder takes both write and search permission.
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return "the folder " + dir + ": " + std::strerror(errno);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> outputFileProblem(const std::string& path, OutputKind kind) {
  if (path.empty()) return "no file name";
  struct stat st {};
  // A dump replaces what is at its place, so a link there is not followed.
  const int found = kind == OutputKind::replaced ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
  if (found != 0) {
    // ENOENT also comes when a folder on the way is missing; folderProblem then names that folder.
    if (errno != ENOENT) return std::strerror(errno);
    return folderProblem(path);
  }
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  const bool fits = kind == OutputKind::replaced ? S_ISREG(st.st_mode)
                                                 : S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode);
  if (!fits) return kind == OutputKind::replaced ? "not a plain file" : "not a file, a FIFO or a character device";
  if (::access(path.c_str(), W_OK) != 0) return std::strerror(errno);
  // A rename changes the folder's entries, so a writable file alone is not enough.
  if (kind == OutputKind::replaced) return folderProblem(path);
  if (kind == OutputKind::fresh && S_ISREG(st.st_mode) && st.st_size > 0) {
    return "the file is not empty (a recording is never written after what a file holds: remove it or name "
           "another)";
  }
  return std::nullopt;
}

}  // namespace homeport
