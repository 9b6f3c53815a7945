// run_digest: what a run put out, in one line — a SHA-256 over its printer bytes, its
// sound parts and its last screen — so that two runs (a live one and its headless
// replay) can be told the same or not, and where they part.
//
// Implemented features:
//   [x] every byte the printer took, and its lines as they end (CR LF), told as they
//       happen (a recording writes each as a comment)
//   [x] every part of the sound as it starts, and every cut, by their times
//   [x] the last screen: its size and the colour of every pixel
//   [x] the line of --digest and of a recording's end (grammar.h, digestText)
//   [x] a replay's outputs held against a recording's: the first that differs, in words
//   [x] a recording's comments read back: its printed lines and its last screen's rows
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/grammar.h"
#include "machine.h"
#include "sha256.h"

namespace homeport {

// A recording shows what its run printed and its last screen in comment lines, which a
// replay's --verify reads to say where it parts from the recording:
//   # printer line 12 at T: TEXT   as each printed line ends, at the program's time T
//   # screen row 3: TEXT           the last screen's 25 rows, before the digest line
// TEXT is commentText of the line's bytes (without its CR LF) or of the row of
// Screen::textGrid().
inline constexpr std::string_view kPrinterLineComment = "# printer line ";
inline constexpr std::string_view kScreenRowComment = "# screen row ";

// Bytes as a comment shows them: printable ASCII as it is, a backslash doubled, any
// other byte as \xNN, so that a line is one line and reads back exactly.
inline std::string commentText(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\\') {
      out += "\\\\";
    } else if (b >= 32 && b < 127) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// The bytes a comment's text shows; nothing when it is not what commentText writes.
std::optional<std::string> commentBytes(std::string_view text);

// What a recording's comments say of its run: the printed lines and the last screen's
// rows, by their numbers (a number the comments skip is an empty line).
struct RecordedOutputs {
  std::vector<std::string> printerLines;
  std::vector<std::string> screenRows;
  std::optional<Time> lastPrintedAt;  // when the last printed line ended
};
RecordedOutputs readRecordedOutputs(std::string_view recordingText);

class RunDigestCollector {
 public:
  RunDigestCollector() = default;
  // The machine holds on to it: it stays where it was attached.
  RunDigestCollector(const RunDigestCollector&) = delete;
  RunDigestCollector& operator=(const RunDigestCollector&) = delete;

  // A printed line as it ends: its number from 1 and its bytes without the CR LF.
  using LineHeard = std::function<void(std::uint64_t number, std::string_view line)>;

  // Starts listening to the machine's printer and sound; the collector must outlive
  // the run.
  void attach(Machine& machine);
  void onPrinterLine(LineHeard heard);

  // The digest of the run so far, with the machine's screen as the last one and the
  // run's exit status.
  RunDigest finish(const Machine& machine, int status) const;

  // The printed lines so far (the part of a line not yet ended, too).
  const std::vector<std::string>& printerLines() const { return lines_; }

 private:
  class SoundHeard final : public SoundSink {
   public:
    explicit SoundHeard(Sha256& sum, std::uint64_t& parts) : sum_(sum), parts_(parts) {}
    void partStarted(Time start, const SoundPart& part) override;
    void cut(Time at) override;

   private:
    Sha256& sum_;
    std::uint64_t& parts_;
  };

  void printerTook(std::uint8_t byte);

  Sha256 printer_;
  std::vector<std::string> lines_;
  bool lineOpen_ = false;  // the last of lines_ has not ended yet
  std::uint64_t linesEnded_ = 0;
  LineHeard heard_;
  Sha256 sound_;
  std::uint64_t soundParts_ = 0;
  SoundHeard soundHeard_{sound_, soundParts_};
};

// The first output in which a replay's digest differs from a recording's, in words
// ("printer line 412: recorded '...', replayed '...'"); nothing when they agree.
// `recordedLines` and `recordedRows` are what the recording's comments give of its
// printed lines and of its last screen's rows.
std::optional<std::string> firstDifference(const RunDigest& recorded, const RunDigest& replayed,
                                           const std::vector<std::string>& recordedLines,
                                           const std::vector<std::string>& replayedLines,
                                           const std::vector<std::string>& recordedRows,
                                           const std::vector<std::string>& replayedRows);

}  // namespace homeport
