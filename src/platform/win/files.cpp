#include "platform/files.h"

#include <fcntl.h>
#include <io.h>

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
// target; write-through returns only once the new name is on disk. Another
// program (a virus scanner, an editor) may hold the target open for a
// moment without letting it be replaced, so that refusal is retried a while.
Result<void> replaceFile(const std::string& from, const std::string& to) {
  constexpr int kAttempts = 50;
  constexpr DWORD kPauseMs = 20;
  const std::wstring source = win::wide(from), target = win::wide(to);
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return Ok();
    const DWORD err = GetLastError();
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool isDirectory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    const bool held = (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION) && !isDirectory;
    if (!held || attempt == kAttempts) return Error{"写入 " + to + " 失败: " + win::errorText(err)};
    Sleep(kPauseMs);
  }
}

// _wfopen would refuse others the right to delete or rename the file while
// it is open, so the handle is opened here and given to the C runtime.
std::FILE* openForReading(const std::string& path) {
  HANDLE file = CreateFileW(win::wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd == -1) {
    CloseHandle(file);
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "rb");
  if (!stream) _close(fd);
  return stream;
}

std::FILE* openForWriting(const std::string& path) { return _wfopen(win::wide(path).c_str(), L"wb"); }

}  // namespace platform
