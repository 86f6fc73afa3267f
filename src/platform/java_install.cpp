/*
 * Adds one folder's subdirectories to the Java search. An unreadable folder adds nothing.
 */
#include "platform/java_install.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/java_install_system.h"
#include "platform/utf8_path.h"

namespace platform {

void appendSubdirectories(std::vector<std::string>& out, const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> found;
  for (fs::directory_iterator it(pathFromUtf8(dir), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeErr;
    // An entry whose type cannot be read is skipped rather than ending the scan.
    if (it->is_directory(typeErr)) found.push_back(utf8FromPath(it->path()));
  }
  // Only the new entries are sorted, so earlier entries in `out` keep their order.
  std::sort(found.begin(), found.end());
  out.insert(out.end(), found.begin(), found.end());
}

}  // namespace platform
