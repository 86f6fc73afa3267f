#include "platform/memory.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace platform {
namespace {

// The kibibytes on the line of /proc/meminfo that starts with `key`.
std::optional<uint64_t> meminfoKiB(std::string_view text, std::string_view key) {
  size_t at = 0;
  while (at < text.size() && text.compare(at, key.size(), key) != 0) {
    at = text.find('\n', at);
    if (at == std::string_view::npos) return std::nullopt;
    ++at;
  }
  if (at >= text.size()) return std::nullopt;
  at += key.size();
  while (at < text.size() && text[at] == ' ') ++at;
  uint64_t kib = 0;
  const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), kib);
  if (ec != std::errc{}) return std::nullopt;
  return kib;
}

}  // namespace

std::optional<PhysicalMemory> physicalMemory() {
  // Both lines are near the top; the interface asks often, so one small read.
  char buffer[1024];
  FILE* file = std::fopen("/proc/meminfo", "re");
  if (!file) return std::nullopt;
  const size_t got = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  const std::string_view text(buffer, got);
  const auto total = meminfoKiB(text, "MemTotal:");
  const auto available = meminfoKiB(text, "MemAvailable:");
  if (!total || !available) return std::nullopt;
  return PhysicalMemory{*total * 1024, *available * 1024};
}

}  // namespace platform
