// A PDF read back as a person's tools read it: poppler's pdfinfo for its pages and
// sheet, pdftotext for its text, page by page, at the printer's ten characters to the
// inch; and a printed text file's lines beside it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace homeport::testing {

// What a command printed on its standard output.
inline std::string outputOf(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// A field of pdfinfo ("Pages", "Page size"); nothing when pdfinfo cannot read the file.
inline std::optional<std::string> pdfInfo(const std::string& path, const std::string& field) {
  std::istringstream in(outputOf("pdfinfo '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(field + ":")) {
      const auto start = line.find_first_not_of(' ', field.size() + 1);
      return start == std::string::npos ? std::string() : line.substr(start);
    }
  }
  return std::nullopt;
}

inline int pdfPages(const std::string& path) {
  const auto pages = pdfInfo(path, "Pages");
  return pages ? std::stoi(*pages) : -1;
}

inline std::string trimmedRight(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

// The text of each page, its lines without their trailing blanks and without the
// margin every line of the document shares; the empty lines left out.
inline std::vector<std::vector<std::string>> pdfPageLines(const std::string& path) {
  const std::string text = outputOf("pdftotext -layout -fixed 7.2 '" + path + "' -");
  std::vector<std::vector<std::string>> pages(1);
  std::size_t margin = std::string::npos;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.front() == '\f') {
      pages.emplace_back();
      line.erase(0, 1);
    }
    line = trimmedRight(line);
    if (line.empty()) continue;
    margin = std::min(margin, line.find_first_not_of(' '));
    pages.back().push_back(line);
  }
  // pdftotext ends the last page with a form feed too.
  if (pages.back().empty()) pages.pop_back();
  for (auto& page : pages) {
    for (auto& line : page) line.erase(0, margin == std::string::npos ? 0 : margin);
  }
  return pages;
}

// A printer file's lines without their CR LF and trailing blanks.
inline std::vector<std::string> printedLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(trimmedRight(line));
  return lines;
}

// `lines` [from, from + count) without the empty ones, as pdfPageLines leaves them.
inline std::vector<std::string> nonEmpty(const std::vector<std::string>& lines, std::size_t from, std::size_t count) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < lines.size() && i < from + count; ++i) {
    if (!lines[i].empty()) out.push_back(lines[i]);
  }
  return out;
}

}  // namespace homeport::testing
