#include "platform/dir_lock_system.h"

#include "platform/win/text.h"

namespace platform {

// Null security attributes: the handle is not inheritable.
FileLockAttempt lockFile(const std::string& path) {
  HANDLE file = CreateFileW(win::wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {-1, false, win::errorText(GetLastError())};
  OVERLAPPED whole = {};
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
    return {reinterpret_cast<std::intptr_t>(file), false, ""};
  const DWORD err = GetLastError();
  CloseHandle(file);
  return {-1, err == ERROR_LOCK_VIOLATION, win::errorText(err)};
}

// Closing the handle ends the lock; so does the end of the process.
void unlockFile(std::intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

}  // namespace platform
