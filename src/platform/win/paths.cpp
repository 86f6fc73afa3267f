/*
 * Gives the running executable's path and the temporary folder as narrow strings.
 */
#include "platform/paths.h"

#include <filesystem>
#include <system_error>

#include "platform/win/text.h"

namespace platform {

Result<std::string> executablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return Error{"无法确定程序位置: " + win::errorText(GetLastError())};
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(buf.size() * 2);  // truncated: try a larger buffer
  }
  std::error_code ec;
  auto resolved = std::filesystem::canonical(std::filesystem::path(buf), ec);
  // If canonical fails, the module path is returned unresolved rather than as an error.
  return win::narrow(ec ? buf : resolved.wstring());
}

std::string tempDir() {
  wchar_t buf[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  // The trailing separators are dropped, but a root such as "C:\" of three characters is kept.
  std::wstring dir(buf, n);
  while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
  return win::narrow(dir);
}

}  // namespace platform
