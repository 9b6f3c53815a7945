/*
 * Turns command-line text about the broker into checked values, or into a sentence saying why it
 * cannot. Both parsers cut pieces off a view, fill a local struct and return it only once the
 * checks have passed, so a caller never holds half a result. An axis mapping's topic goes through
 * topicProblem, which relies on mqttText for the characters. base() only joins the prefix and id,
 * unchecked, and readPassword works apart from the URL.
 */
#include "mqtt_settings.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "pc_keys.h"
#include "topics.h"

namespace homeport {

namespace {

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Reads all of `s` as one finite number, or gives nothing. The copy supplies the closing NUL that
// strtod needs; `end` must reach the last byte, so "1.5x" is refused. strtod sets errno only on
// failure, hence the reset before it.
std::optional<double> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const std::string text(s);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::string MqttSettings::base() const { return PanelTopics(prefix, id).base(); }

// Goes one code point at a time. An empty text passes, which is why topicProblem tests for that
// itself.
bool mqttText(std::string_view text) {
  while (!text.empty()) {
    std::size_t length = 0;
    const std::optional<char32_t> c = decodeUtf8(text, length);
    if (!c || *c == 0 || *c <= 0x1F || (*c >= 0x7F && *c <= 0x9F)) return false;
    // The non-characters: U+FDD0-U+FDEF and the last two of every plane.
    if ((*c >= 0xFDD0 && *c <= 0xFDEF) || (*c & 0xFFFEU) == 0xFFFEU) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::optional<std::string> topicProblem(std::string_view topic, bool oneLevel) {
  if (topic.empty()) return "it is empty";
  if (topic.size() > kLongestTopic)
    return "it is longer than the " + std::to_string(kLongestTopic) + " bytes of a topic";
  if (topic.find_first_of("+#") != std::string_view::npos) return "it holds a wildcard (+ or #)";
  if (topic.find('\0') != std::string_view::npos) return "it holds a NUL";
  // The broker's library refuses a client or a topic that is not UTF-8 or holds a
  // control character, and would say only that it cannot.
  if (!mqttText(topic)) return "it is not UTF-8 text, or holds a control character";
  if (oneLevel) {
    if (topic.find('/') != std::string_view::npos) return "it is more than one level (a '/')";
    return std::nullopt;
  }
  // A level may not be empty: "a//b", "/a" and "a/" are a typo, not a topic of ours.
  if (topic.front() == '/' || topic.back() == '/' || topic.find("//") != std::string_view::npos) {
    return "it has an empty level";
  }
  return std::nullopt;
}

std::optional<BrokerAddress> parseBrokerUrl(std::string_view url, std::string& error) {
  BrokerAddress a;
  const std::string shown(url);
  std::string_view rest;
  if (url.rfind("mqtt://", 0) == 0) {
    rest = url.substr(7);
  } else if (url.rfind("mqtts://", 0) == 0) {
    rest = url.substr(8);
    a.tls = true;
    a.port = 8883;
  } else {
    error = "'" + shown + "' is no broker URL: it starts with mqtt:// or mqtts://";
    return std::nullopt;
  }
  if (rest.find_first_of("/?# \t") != std::string_view::npos) {
    error = "'" + shown + "': a broker URL is mqtt://[user@]host[:port], with nothing after the port";
    return std::nullopt;
  }
  // The last '@' splits user from host, so a user name may hold one itself: "me@home@broker" gives
  // user "me@home" and host "broker".
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
    const std::string_view user = rest.substr(0, at);
    if (user.find(':') != std::string_view::npos) {
      error = "a password never goes on the command line, where every user can read it: "
              "use --mqtt-password-file or HOMEPORT_MQTT_PASSWORD";
      return std::nullopt;
    }
    if (user.empty()) {
      error = "'" + shown + "': the user name before '@' is empty";
      return std::nullopt;
    }
    a.user = std::string(user);
    rest = rest.substr(at + 1);
  }
  std::string_view port;
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) {
      error = "'" + shown + "': the IPv6 address has no closing ']'";
      return std::nullopt;
    }
    a.host = std::string(rest.substr(1, close - 1));
    rest = rest.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        error = "'" + shown + "': after the IPv6 address comes ':port' or nothing";
        return std::nullopt;
      }
      port = rest.substr(1);
      if (port.empty()) port = "-";
    }
  } else {
    // An IPv6 address without brackets is cut at its first colon: "fe80::1" gives host "fe80" and
    // port ":1", which is refused below as no number.
    const auto colon = rest.find(':');
    a.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) {
      port = rest.substr(colon + 1);
      // A colon with nothing after it must not pass for a missing port, which would quietly keep
      // the default; "-" makes it fail the number test below.
      if (port.empty()) port = "-";
    }
  }
  if (a.host.empty()) {
    error = "'" + shown + "' names no host";
    return std::nullopt;
  }
  if (!port.empty()) {
    int p = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
    if (!allDigits(port) || ec != std::errc() || end != port.data() + port.size() || p < 1 || p > 65535) {
      error = "'" + shown + "': the port is a number from 1 to 65535";
      return std::nullopt;
    }
    a.port = p;
  }
  return a;
}

std::optional<AxisMapping> parseAxisMapping(std::string_view text, std::string& error) {
  const std::string shown(text);
  AxisMapping m;
  if (text.size() < 3 || text[1] != '=' || text[0] < '0' || text[0] > '3') {
    error = "'" + shown + "': an axis mapping is N=TOPIC[:SCALE:OFFSET] with N from 0 to 3";
    return std::nullopt;
  }
  m.axis = text[0] - '0';
  std::string_view rest = text.substr(2);
  // SCALE and OFFSET are the last two ':' fields when both are numbers, so that a
  // topic with a ':' of its own still reads.
  const auto last = rest.rfind(':');
  if (last != std::string_view::npos) {
    const auto before = rest.substr(0, last).rfind(':');
    if (before != std::string_view::npos) {
      const auto scale = number(rest.substr(before + 1, last - before - 1));
      const auto offset = number(rest.substr(last + 1));
      // "2=attic/temp:2.5:10" gives scale 2.5, offset 10 and topic "attic/temp". In "2=a:b:3" the
      // "b" is no number, so nothing is cut and the topic is "a:b:3".
      if (scale && offset) {
        m.scale = *scale;
        m.offset = *offset;
        rest = rest.substr(0, before);
      }
    }
  }
  // The numbers are already cut off, so "home/air#t:0.5:3" leaves the field "t" here. '#' is a
  // wildcard that no topic name may hold, so the first one can only start the field.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    m.field = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
    // Refused because an empty field would mean the whole payload, not what was typed.
    if (m.field.empty()) {
      error = "'" + shown + "': the field after '#' is empty";
      return std::nullopt;
    }
  }
  if (const auto why = topicProblem(rest, false)) {
    error = "'" + shown + "': '" + std::string(rest) + "' is not one topic: " + *why;
    return std::nullopt;
  }
  m.topic = std::string(rest);
  return m;
}

// A named file wins over the environment even when its first line is empty: `password` is then an
// empty text, not unset. The reset comes first, so a failed read leaves no old value behind.
bool readPassword(const std::optional<std::string>& file, std::optional<std::string>& password, std::string& error) {
  password.reset();
  if (file) {
    std::ifstream in(*file, std::ios::binary);
    if (!in) {
      error = "cannot read the password file " + *file + ": " + std::strerror(errno);
      return false;
    }
    std::string line;
    std::getline(in, line);
    // getline drops the '\n' but keeps the '\r' of a Windows line end, which would become part of
    // the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    password = line;
    return true;
  }
  if (const char* env = std::getenv("HOMEPORT_MQTT_PASSWORD"); env != nullptr) password = std::string(env);
  return true;
}

}  // namespace homeport
