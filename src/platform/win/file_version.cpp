/*
 * Reads a file's volume serial number, file index, size and last-write time through a handle
 * opened with no access rights. It returns nothing when the file cannot be opened or queried.
 * Backup semantics also let a directory be opened.
 */
#include "platform/file_version.h"

#include "platform/win/text.h"

namespace platform {

std::optional<FileVersion> fileVersion(const std::string& path) {
  // No access rights needed to read the attributes; others may keep writing.
  win::OwnedHandle file(CreateFileW(win::wide(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  const auto join = [](DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; };
  // The write time is the raw FILETIME count of 100-nanosecond units, cast to a signed 64-bit
  // value.
  return FileVersion{info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
                     join(info.nFileSizeHigh, info.nFileSizeLow),
                     static_cast<int64_t>(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime))};
}

}  // namespace platform
