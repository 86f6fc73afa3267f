/*
 * Parses maven-metadata.xml with expat, reads published .sha1 files and orders version strings.
 * The expat callbacks share one Collector: the start handler pushes each element name and clears
 * the text on entering a version element, the text handler appends only while a version element is
 * innermost, and the end handler stores the trimmed text before popping. compareVersions splits
 * each string into a dotted core and a suffix, using split and runs, and compares piece by piece
 * with compareParts.
 */
#include "mcsrc/maven.h"

#include <expat.h>

#include <algorithm>
#include <memory>

#include "base/strings.h"
#include "dl/fetch.h"

namespace mcsrc {
namespace {

struct Collector {
  std::vector<std::string> path;  // open elements, the root included
  std::string text;
  std::vector<std::string> versions;

  // The root's name is not checked. Text inside an element nested within version sits at depth 5
  // and is not collected.
  bool inVersion() const {
    return path.size() == 4 && path[1] == "versioning" && path[2] == "versions" && path[3] == "version";
  }
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char**) {
  auto* c = static_cast<Collector*>(data);
  c->path.emplace_back(name);
  if (c->inVersion()) c->text.clear();
}

void XMLCALL onEnd(void* data, const XML_Char*) {
  auto* c = static_cast<Collector*>(data);
  if (c->inVersion()) {
    c->versions.push_back(trimSpace(c->text));
  }
  c->path.pop_back();
}

void XMLCALL onText(void* data, const XML_Char* s, int len) {
  auto* c = static_cast<Collector*>(data);
  // Expat may deliver one element's text in several pieces, so they are appended and trimmed only
  // at the end.
  if (c->inVersion()) c->text.append(s, static_cast<size_t>(len));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Numeric text compares by value, anything else as text.
int compareParts(std::string_view a, std::string_view b) {
  const bool na = !a.empty() && std::all_of(a.begin(), a.end(), isDigit);
  const bool nb = !b.empty() && std::all_of(b.begin(), b.end(), isDigit);
  if (na && nb) {
    while (a.size() > 1 && a[0] == '0') a.remove_prefix(1);
    while (b.size() > 1 && b[0] == '0') b.remove_prefix(1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  } else if (na != nb) {
    return na ? 1 : -1;  // a number is newer than a word in the same place
  }
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Always yields at least one part: "" gives [""] and "1..2" gives ["1", "", "2"]. An empty part is
// not numeric and sorts below any number.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(sep, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Cuts text into maximal runs of digits and non-digits: "alpha.3+snapshot-1" gives "alpha.", "3",
// "+snapshot-", "1".
std::vector<std::string_view> runs(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i + 1;
    while (j < text.size() && isDigit(text[j]) == isDigit(text[i])) ++j;
    out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

Result<std::vector<std::string>> parseMavenVersions(std::string_view xml) {
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                       XML_ParserFree);
  if (!parser) return Error{"XML 解析失败"};
  Collector collector;
  XML_SetUserData(parser.get(), &collector);
  XML_SetElementHandler(parser.get(), onStart, onEnd);
  XML_SetCharacterDataHandler(parser.get(), onText);
  // The whole text goes in one call marked final; on error nothing collected is returned.
  if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) != XML_STATUS_OK) {
    return Error{std::string("XML 解析失败: ") + XML_ErrorString(XML_GetErrorCode(parser.get()))};
  }
  return std::move(collector.versions);
}

std::string parseSHA1File(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return "";
  text.remove_prefix(start);
  // Only the first blank-separated word counts, so "<digest>  name.jar" is accepted.
  const std::string_view digest = text.substr(0, text.find_first_of(" \t\r\n"));
  if (digest.size() != 40) return "";
  std::string out;
  for (char c : digest) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!isDigit(c) && !(c >= 'a' && c <= 'f')) return "";
    out += c;
  }
  return out;
}

std::string fetchPublishedSHA1(const Catalogue& cat, const Context& ctx, const std::vector<std::string>& urls) {
  auto body = cat.downloader().FetchBytes(ctx, urls);
  return body ? parseSHA1File(*body) : "";
}

int compareVersions(std::string_view a, std::string_view b) {
  // The first "-" or "+" ends the core: "1.0-beta+build" has core "1.0" and suffix "beta+build".
  const size_t cutA = a.find_first_of("-+"), cutB = b.find_first_of("-+");
  const std::string_view coreA = a.substr(0, cutA), coreB = b.substr(0, cutB);
  const auto partsA = split(coreA, '.'), partsB = split(coreB, '.');
  for (size_t i = 0; i < std::max(partsA.size(), partsB.size()); ++i) {
    const std::string_view pa = i < partsA.size() ? partsA[i] : "0";
    const std::string_view pb = i < partsB.size() ? partsB[i] : "0";
    if (int c = compareParts(pa, pb)) return c;
  }
  const std::string_view restA = cutA == std::string_view::npos ? "" : a.substr(cutA + 1);
  const std::string_view restB = cutB == std::string_view::npos ? "" : b.substr(cutB + 1);
  // Example: "20.2.12" against "20.2.12-beta" has equal cores and a cut only in b, so the result
  // is 1.
  if (cutA == std::string_view::npos || cutB == std::string_view::npos) {
    if (cutA == cutB) return 0;
    return cutA == std::string_view::npos ? 1 : -1;
  }
  const auto runsA = runs(restA), runsB = runs(restB);
  for (size_t i = 0; i < std::min(runsA.size(), runsB.size()); ++i)
    if (int c = compareParts(runsA[i], runsB[i])) return c;
  // With all shared runs equal, the suffix with more runs is newer: "alpha.3" against "alpha."
  // gives 1.
  if (runsA.size() != runsB.size()) return runsA.size() < runsB.size() ? -1 : 1;
  return 0;
}

void sortNewestFirst(std::vector<std::string>& versions) {
  // The comparator is compareVersions > 0, so newer sorts first; "1.0" and "1" compare equal and
  // keep their input order.
  std::stable_sort(versions.begin(), versions.end(),
                   [](const std::string& a, const std::string& b) { return compareVersions(a, b) > 0; });
}

}  // namespace mcsrc
