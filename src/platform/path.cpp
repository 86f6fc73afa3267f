/*
 * Cleans paths purely as text. The path is split on separators into a stack of elements, and ".."
 * pops that stack. The result is rejoined with the chosen separator after the root prefix.
 * joinPath glues its two parts together and passes the result through the same cleaning.
 */
#include "platform/path.h"

#include <vector>

namespace platform {

std::string cleanPath(std::string_view path, char sep) {
  auto isSep = [sep](char c) { return c == sep || (sep == '\\' && c == '/'); };
  const bool rooted = !path.empty() && isSep(path.front());
  // A Windows network path (\\server\share) keeps both leading separators.
  const bool network = sep == '\\' && path.size() > 1 && isSep(path[0]) && isSep(path[1]);
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && isSep(path[i])) ++i;
    size_t start = i;
    while (i < path.size() && !isSep(path[i])) ++i;
    std::string_view part = path.substr(start, i - start);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." cancels the element before it, unless that element is itself "..". A relative path
      // keeps leading ".." elements, so "../a/.." cleans to "..". A rooted path drops them, so
      // "/../a" becomes "/a".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  // The prefix is two separators for a network path and one for any other rooted path, so "/"
  // alone cleans to "/".
  std::string out(network ? 2 : rooted ? 1 : 0, sep);
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += sep;
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string joinPath(std::string_view a, std::string_view b) {
  std::string joined(a);
  joined += platform::kPathSeparator;
  joined += b;
  return cleanPath(joined);
}

}  // namespace platform
