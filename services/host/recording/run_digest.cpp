/*
 * Boils down what a run printed, sounded and last showed to hashes, and finds where two runs part.
 * Printer bytes and sound parts feed two running sums as they happen, while the screen is hashed
 * only when the digest is asked for. The printed lines are kept beside their sum, since a hash
 * tells that two runs differ but not where. A recording's comments are read back into the same
 * kind of lists, so that a difference can be named by its line or row.
 */
#include "recording/run_digest.h"

#include <algorithm>
#include <charconv>

namespace homeport {

namespace {

// High byte first and at a fixed width, so the sum does not hang on the host's byte order: 640 in
// 4 bytes goes in as 00 02 80 after a first 00.
void putNumber(Sha256& sum, std::uint64_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) sum.update(static_cast<std::uint8_t>(value >> shift));
}

std::string shortHex(const Sha256::Digest& digest) { return Sha256::hex(digest).substr(0, 8); }

// Capitals only, as commentText writes them; a lower-case digit makes commentBytes refuse the
// text.
std::optional<int> hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// "12 lines", "1 line".
std::string counted(std::uint64_t n, const std::string& what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string quoted(const std::string& bytes) { return "'" + commentText(bytes) + "'"; }

// The first of two lists' entries that differ, as "NAME N: recorded '...', replayed '...'".
std::optional<std::string> firstDifferentEntry(const std::string& name, const std::vector<std::string>& recorded,
                                               const std::vector<std::string>& replayed) {
  // Only the entries both lists have are compared: when one list merely goes on longer, the result
  // is nothing and the caller has to compare the counts.
  const std::size_t both = std::min(recorded.size(), replayed.size());
  for (std::size_t i = 0; i < both; ++i) {
    if (recorded[i] != replayed[i]) {
      return name + " " + std::to_string(i + 1) + ": recorded " + quoted(recorded[i]) + ", replayed " +
             quoted(replayed[i]);
    }
  }
  return std::nullopt;
}

// "# printer line 12 at 3.25: TEXT" (or without its time) read into `into` at its
// number, and its time into `at`; anything else is left alone.
void readNumbered(std::string_view line, std::string_view prefix, std::vector<std::string>& into,
                  std::optional<Time>* at = nullptr) {
  if (!line.starts_with(prefix)) return;
  line.remove_prefix(prefix.size());
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), number);
  // Zero would wrap the index number - 1 below, and the upper bound limits how far one line can
  // make the list grow.
  if (error != std::errc() || number == 0 || number > 100'000'000) return;
  line.remove_prefix(static_cast<std::size_t>(end - line.data()));
  if (line.starts_with(" at ")) {
    // The first colon ends the time, so the text may hold colons: in " at 3.25: A:B" it is at 8,
    // and the 4 characters from 4 on are the time.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const auto time = parseTime(line.substr(4, colon - 4));
    if (!time) return;
    if (at != nullptr) *at = std::max(at->value_or(0), *time);
    line.remove_prefix(colon);
  }
  if (!line.starts_with(": ")) return;
  const auto bytes = commentBytes(line.substr(2));
  if (!bytes) return;
  // Lines may come in any order; for a number given twice, the later text stands.
  if (into.size() < number) into.resize(number);
  into[number - 1] = *bytes;
}

}  // namespace

std::optional<std::string> commentBytes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
      continue;
    }
    // An escape needs all four characters: \x0D gives 0 * 16 + 13, and i moves on by 3 here and 1
    // in the loop.
    if (i + 3 >= text.size() || text[i + 1] != 'x') return std::nullopt;
    const auto high = hexDigit(text[i + 2]), low = hexDigit(text[i + 3]);
    if (!high || !low) return std::nullopt;
    out += static_cast<char>(*high * 16 + *low);
    i += 3;
  }
  return out;
}

RecordedOutputs readRecordedOutputs(std::string_view recordingText) {
  RecordedOutputs outputs;
  while (!recordingText.empty()) {
    // A last line without its newline counts too: end is then the text's size, and the second min
    // keeps the removal within it.
    const std::size_t end = std::min(recordingText.find('\n'), recordingText.size());
    const std::string_view line = recordingText.substr(0, end);
    readNumbered(line, kPrinterLineComment, outputs.printerLines, &outputs.lastPrintedAt);
    readNumbered(line, kScreenRowComment, outputs.screenRows);
    recordingText.remove_prefix(std::min(end + 1, recordingText.size()));
  }
  return outputs;
}

void RunDigestCollector::attach(Machine& machine) {
  machine.printer().addWatcher([this](std::uint8_t byte) { printerTook(byte); });
  machine.addSoundSink(&soundHeard_);
}

void RunDigestCollector::onPrinterLine(LineHeard heard) { heard_ = std::move(heard); }

// A line ends at CR LF; a CR alone (a program may print one) stays in its line.
void RunDigestCollector::printerTook(std::uint8_t byte) {
  // The sum takes each byte before any line is split, so the CR LF cut from the kept lines still
  // counts in the digest.
  printer_.update(byte);
  if (!lineOpen_) {
    lines_.emplace_back();
    lineOpen_ = true;
  }
  std::string& line = lines_.back();
  line += static_cast<char>(byte);
  // "A", CR, CR, LF leaves "A" with one CR. The listener's view points into lines_, which later
  // bytes may move, so it holds only during the call.
  if (byte == '\n' && line.size() >= 2 && line[line.size() - 2] == '\r') {
    line.resize(line.size() - 2);
    lineOpen_ = false;
    ++linesEnded_;
    if (heard_) heard_(linesEnded_, line);
  }
}

// The leading 'p' or 'c' keeps a part's record apart from a cut's. Cuts are not counted in parts_,
// so runs with equal counts can still differ in their sum.
void RunDigestCollector::SoundHeard::partStarted(Time start, const SoundPart& part) {
  ++parts_;
  sum_.update(std::uint8_t{'p'});
  putNumber(sum_, static_cast<std::uint64_t>(start), 8);
  putNumber(sum_, static_cast<std::uint32_t>(part.hz), 4);
  putNumber(sum_, static_cast<std::uint32_t>(part.ticks), 4);
}

void RunDigestCollector::SoundHeard::cut(Time at) {
  sum_.update(std::uint8_t{'c'});
  putNumber(sum_, static_cast<std::uint64_t>(at), 8);
}

// Leaves the collector as it was, so it can be asked again: the runner does so for the recording
// and once more for --digest or --verify.
RunDigest RunDigestCollector::finish(const Machine& machine, int status) const {
  const Screen& screen = machine.screen();
  Sha256 lastScreen;
  // The size goes in first: a 2 by 8 and a 4 by 4 frame of one colour have the same pixel bytes.
  putNumber(lastScreen, static_cast<std::uint32_t>(screen.width()), 4);
  putNumber(lastScreen, static_cast<std::uint32_t>(screen.height()), 4);
  for (const Rgb& p : screen.rgbFrame()) {
    const std::uint8_t rgb[] = {p.r, p.g, p.b};
    lastScreen.update(rgb, sizeof rgb);
  }
  const Sha256::Digest parts[] = {printer_.finish(), sound_.finish(), lastScreen.finish()};
  Sha256 total;
  // The total is taken over the three digests in this order, not over the raw bytes; another order
  // would match no digest already recorded. The status stays outside it.
  for (const Sha256::Digest& d : parts) total.update(d.data(), d.size());

  RunDigest digest;
  digest.sha256 = Sha256::hex(total.finish());
  // An unended line counts: "A", CR, LF, "B" makes 2 here, though only one was told to the
  // listener.
  digest.printerLines = lines_.size();
  digest.printer = shortHex(parts[0]);
  digest.soundParts = soundParts_;
  digest.sound = shortHex(parts[1]);
  digest.screen = shortHex(parts[2]);
  digest.status = status;
  return digest;
}

std::optional<std::string> firstDifference(const RunDigest& recorded, const RunDigest& replayed,
                                           const std::vector<std::string>& recordedLines,
                                           const std::vector<std::string>& replayedLines,
                                           const std::vector<std::string>& recordedRows,
                                           const std::vector<std::string>& replayedRows) {
  if (recorded.printer != replayed.printer || recorded.printerLines != replayed.printerLines) {
    if (auto line = firstDifferentEntry("printer line", recordedLines, replayedLines)) return line;
    if (recorded.printerLines != replayed.printerLines) {
      return "printer: " + counted(recorded.printerLines, "line") + " recorded, " +
             std::to_string(replayed.printerLines) + " replayed";
    }
    // Reached, for one, when the last line ends with CR LF in one run only: count and text agree,
    // the bytes do not.
    return "printer: the bytes differ (" + counted(recorded.printerLines, "line") + " recorded and replayed)";
  }
  if (recorded.soundParts != replayed.soundParts) {
    return "sound: " + counted(recorded.soundParts, "part") + " recorded, " + std::to_string(replayed.soundParts) +
           " replayed";
  }
  if (recorded.sound != replayed.sound) {
    return "sound: the parts differ (" + std::to_string(recorded.soundParts) + " recorded and replayed)";
  }
  if (recorded.screen != replayed.screen) {
    // Rows hold text alone, so a change of colour only is left to the pixel message.
    if (auto row = firstDifferentEntry("screen row", recordedRows, replayedRows)) return row;
    return std::string("the last screen's pixels differ");
  }
  if (recorded.status != replayed.status) {
    return "the exit status: recorded " + std::to_string(recorded.status) + ", replayed " +
           std::to_string(replayed.status);
  }
  // The parts above are compared by 8 hex digits each; the full hash catches what those let
  // through.
  if (recorded.sha256 != replayed.sha256) {
    return "the digest: recorded " + recorded.sha256 + ", replayed " + replayed.sha256;
  }
  return std::nullopt;
}

}  // namespace homeport
