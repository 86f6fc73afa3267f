#pragma once
// Telling one version of a file from the next without reading it: which
// file the path names (a save by rename makes a new one), its size and its
// modification time. Two versions compare equal only when all agree.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct FileVersion {
  uint64_t volume = 0;
  uint64_t file = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileVersion&) const = default;
};

// Nothing when the path cannot be examined (missing, no access).
std::optional<FileVersion> fileVersion(const std::string& path);

}  // namespace platform
