/*
 * Puts a prepared directory in place by deleting the old tree at the destination, then renaming
 * the source onto it. When deletion fails, the source is left untouched.
 */
#include "platform/files.h"

#include <filesystem>
#include <system_error>

#include "platform/utf8_path.h"

namespace platform {

Result<void> replaceDirectory(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove_all(pathFromUtf8(to), ec);
  if (ec) return Error{"删除 " + to + " 失败: " + ec.message()};
  fs::rename(pathFromUtf8(from), pathFromUtf8(to), ec);
  if (ec) return Error{"重命名 " + from + " 失败: " + ec.message()};
  return Ok();
}

}  // namespace platform
