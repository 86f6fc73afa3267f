/*
 * Derives the executable's directory and the working directory from system queries, converting
 * through the UTF-8 path helpers and turning failures into errors.
 */
#include "platform/paths.h"

#include <filesystem>
#include <system_error>

#include "platform/utf8_path.h"

namespace platform {

Result<std::string> executableDir() {
  auto exe = executablePath();
  if (!exe) return exe.error();
  return utf8FromPath(pathFromUtf8(*exe).parent_path());
}

Result<std::string> workingDir() {
  std::error_code ec;
  auto dir = std::filesystem::current_path(ec);
  if (ec) return Error{ec.message()};
  return utf8FromPath(dir);
}

}  // namespace platform
