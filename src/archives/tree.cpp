/*
 * Decides whether names and symbolic links taken from outside data stay below a root, and creates
 * the links. relativeName cleans one name at a time. escapingLinks builds a Resolver that maps
 * each link's cleaned path to its target, then walks each link's folder and its target one
 * component at a time, swapping any component that is itself a link for that link's target.
 * createLinks writes links exactly as stored once the set has passed.
 */
#include "archives/tree.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/path.h"
#include "platform/utf8_path.h"

namespace archives {
namespace {

// More turns than this are taken for a loop, as the systems do.
constexpr int kMaxHops = 40;

// Backslashes count as separators here: they are ones on Windows, and
// taking them as such elsewhere only makes the check stricter.
std::deque<std::string> components(std::string path) {
  // Empty pieces are dropped, so "a//b/" gives ["a", "b"] and "/a" gives ["a"].
  std::replace(path.begin(), path.end(), '\\', '/');
  std::deque<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool isAbsolute(const std::string& path) {
  // Also true for any second character ':', which covers drive names such as "C:x".
  return !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
}

// "" stands for the root, which is the folder of a top-level name.
std::string parentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

class Resolver {
 public:
  explicit Resolver(const std::vector<Link>& links) {
    // Keys are cleaned so that joined() paths match them; when two links share a path, the later
    // one wins.
    for (const auto& link : links) targets_[platform::cleanPath(link.path, '/')] = link.target;
  }

  // Whether `path` (below the root) stays below it with every link on the
  // way followed.
  bool staysInside(const std::string& path) const {
    // With "a" → "." and "a/b" → "../x", the folder "a" passes because "a" turns into "." and
    // leaves `at` empty. The target "a/../x" fails: "a" again empties `at`, and ".." then has
    // nothing to climb.
    std::vector<std::string> at;
    std::deque<std::string> todo = components(path);
    int hops = 0;
    while (!todo.empty()) {
      const std::string part = std::move(todo.front());
      todo.pop_front();
      if (part == ".") continue;
      if (part == "..") {
        if (at.empty()) return false;
        at.pop_back();
        continue;
      }
      at.push_back(part);
      const auto link = targets_.find(joined(at));
      if (link == targets_.end()) continue;
      // Every link followed counts towards the limit, so "a" → "a" fails after 41 turns.
      if (++hops > kMaxHops || isAbsolute(link->second)) return false;
      // The link's own component comes off because its target is relative to the folder holding
      // the link.
      at.pop_back();
      const auto turn = components(link->second);
      todo.insert(todo.begin(), turn.begin(), turn.end());
    }
    return true;
  }

 private:
  static std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
  }

  std::map<std::string, std::string> targets_;
};

}  // namespace

std::optional<std::string> relativeName(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  if (isAbsolute(name)) return std::nullopt;
  std::string rel = platform::cleanPath(name, '/');
  if (rel == ".." || rel.starts_with("../")) return std::nullopt;
  return rel;
}

std::vector<size_t> escapingLinks(const std::vector<Link>& links) {
  const Resolver resolver(links);
  std::vector<size_t> out;
  for (size_t i = 0; i < links.size(); ++i) {
    // The link's folder is checked as well, since a link in a parent folder could already move the
    // link elsewhere.
    const std::string folder = parentOf(platform::cleanPath(links[i].path, '/'));
    const bool inside = !isAbsolute(links[i].path) && !isAbsolute(links[i].target) && resolver.staysInside(folder) &&
                        resolver.staysInside(folder + "/" + links[i].target);
    if (!inside) out.push_back(i);
  }
  return out;
}

Result<void> createLinks(const std::string& root, const std::vector<Link>& links) {
  namespace fs = std::filesystem;
  for (const auto& link : links) {
    const fs::path where = platform::pathFromUtf8(platform::joinPath(root, link.path));
    std::error_code ec;
    fs::create_directories(where.parent_path(), ec);
    // Whatever is at the link's place is removed first, because create_symlink fails on an
    // existing path.
    if (!ec) fs::remove(where, ec);
    if (!ec) fs::create_symlink(platform::pathFromUtf8(link.target), where, ec);
    if (ec) return Error{"创建链接 " + link.path + " 失败: " + ec.message()};
  }
  return Ok();
}

}  // namespace archives
