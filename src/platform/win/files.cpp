#include "platform/files.h"

#include <algorithm>

#include "platform/win/text.h"

namespace platform {

// Windows has no permission bits of this kind; `mode` is for POSIX only.
Result<void> writeFileSynced(const std::string& path, std::string_view content, unsigned /*mode*/) {
  auto failed = [&path](DWORD err) { return Error{"写入 " + path + " 失败: " + win::errorText(err)}; };
  win::OwnedHandle file(CreateFileW(win::wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return failed(GetLastError());
  while (!content.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(content.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file.get(), content.data(), piece, &written, nullptr)) return failed(GetLastError());
    content.remove_prefix(written);
  }
  if (!FlushFileBuffers(file.get())) return failed(GetLastError());
  return Ok();
}

// MoveFileExW replaces in one step where rename() refuses an existing
// target; write-through returns only once the new name is on disk.
Result<void> replaceFile(const std::string& from, const std::string& to) {
  if (!MoveFileExW(win::wide(from).c_str(), win::wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return Error{"写入 " + to + " 失败: " + win::errorText(GetLastError())};
  return Ok();
}

std::FILE* openFile(const std::string& path, const char* mode) {
  return _wfopen(win::wide(path).c_str(), win::wide(mode).c_str());
}

}  // namespace platform
