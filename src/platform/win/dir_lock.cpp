#include "platform/dir_lock.h"

#include <utility>

#include "platform/win/text.h"

namespace platform {
namespace {

constexpr const char* kLockFileName = ".kestrelix.lock";

HANDLE asHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

DirectoryLock::~DirectoryLock() { release(); }

// Closing the handle ends the lock; so does the end of the process.
void DirectoryLock::release() {
  if (handle_ != -1) CloseHandle(asHandle(handle_));
  handle_ = -1;
}

Result<DirectoryLock> lockDirectory(const std::string& dir) {
  const std::string path = dir + "\\" + kLockFileName;
  // Not inheritable (null security attributes): a game server started
  // later must not keep the lock alive after this program has ended.
  HANDLE file = CreateFileW(win::wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Error{"无法锁定数据目录 " + dir + ": " + win::errorText(GetLastError())};
  OVERLAPPED whole = {};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    const DWORD err = GetLastError();
    CloseHandle(file);
    if (err == ERROR_LOCK_VIOLATION) return Error{"数据目录已被另一个 Kestrelix 使用: " + dir};
    return Error{"无法锁定数据目录 " + dir + ": " + win::errorText(err)};
  }
  return DirectoryLock(reinterpret_cast<std::intptr_t>(file));
}

}  // namespace platform
