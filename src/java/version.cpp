/*
 * Reads Java version texts: runtimeMajor splits a version at separators and parses whole-number
 * pieces, and versionFromBanner takes the quoted version out of "java -version" output.
 */
#include "java/version.h"

#include <charconv>
#include <regex>
#include <vector>

namespace java {
namespace {

std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < text.size()) {
    // With no separator left, npos is clamped to the end. Adjacent separators would give empty
    // pieces, which are skipped, so "17..0" yields "17" and "0".
    const size_t end = std::min(text.find_first_of("._-+", start), text.size());
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::optional<int> wholeNumber(std::string_view text) {
  int value = 0;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text makes the piece unreadable, so "ea" or "392b" give nullopt.
  if (err != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

int runtimeMajor(std::string_view version) {
  const auto parts = pieces(version);
  if (parts.empty()) return 0;
  const auto first = wholeNumber(parts[0]);
  if (!first) return 0;
  // "1.8.0_392" gives first 1 and second 8, so 8. A lone "1", or an unreadable second piece, stays
  // 1.
  if (*first == 1 && parts.size() > 1) {
    if (auto second = wholeNumber(parts[1])) return *second;
  }
  return *first;
}

std::optional<std::string> versionFromBanner(const std::string& output) {
  static const std::regex pattern(R"re(version "([^"]+)")re");
  std::smatch match;
  if (!std::regex_search(output, match, pattern)) return std::nullopt;
  return match[1].str();
}

}  // namespace java
