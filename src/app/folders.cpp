/*
 * Wraps the desktop folder dialog and the file-manager launch. A picked path has its blanks
 * trimmed. Before a launch, any path that is empty after trimming or is not an existing directory
 * is refused.
 */
#include "app/folders.h"

#include <filesystem>

#include "base/strings.h"
#include "platform/desktop.h"
#include "platform/path.h"
#include "platform/utf8_path.h"

namespace app {

Result<std::string> PickFolder() {
  auto picked = platform::pickFolder();
  if (!picked) return wrap("打开文件夹对话框失败", picked.error());
  return trimSpace(*picked);
}

Result<void> OpenFolder(const std::string& path) {
  // An empty path would clean to "." and open the working directory.
  const std::string trimmed = trimSpace(path);
  if (trimmed.empty()) return badRequest("目录不存在");
  const std::string dir = platform::cleanPath(trimmed);
  std::error_code ec;
  // is_directory follows links, and a failed query counts as "not a directory".
  if (!std::filesystem::is_directory(platform::pathFromUtf8(dir), ec)) return badRequest("目录不存在");
  return platform::openWithDesktop(dir);
}

}  // namespace app
