/*
 * Reads and writes the remembered Java list as JSON and gives it a fixed order.
 */
#include "java/javas_file.h"

#include <algorithm>

#include "mcsrc/decode.h"

namespace java {

std::string EncodeJavasFile(const std::vector<ScannedJava>& list) {
  return list.empty() ? "null" : encodeJSON(toJSON(list), 2);
}

std::vector<ScannedJava> DecodeJavasFile(const std::string& text) {
  auto doc = parseJSON(text);
  // Text that does not parse, like any decode error below, yields an empty list instead of a
  // partial one.
  if (!doc) return {};
  mcsrc::Decoder d;
  std::vector<ScannedJava> list;
  for (const Json& item : d.asArray(*doc, "javas")) {
    const Json& entry = d.asObject(item, "java");
    list.push_back({d.str(entry, "path"), static_cast<int>(d.integer(entry, "major")), d.str(entry, "version")});
  }
  if (!d.ok()) return {};
  return list;
}

void sortScanned(std::vector<ScannedJava>& list) {
  std::sort(list.begin(), list.end(), [](const ScannedJava& a, const ScannedJava& b) {
    // Example: 17 /x, 21 /b and 21 /a sort to 21 /a, 21 /b, 17 /x.
    return a.major != b.major ? a.major > b.major : a.path < b.path;
  });
}

}  // namespace java
