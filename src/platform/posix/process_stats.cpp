/*
 * Builds a snapshot of every process from /proc in one directory pass, recording each one's
 * parent, CPU ticks and resident pages. Then, for each requested child, it walks that snapshot's
 * parent-to-child links to sum the whole subtree. readStat parses one stat file into a ProcEntry.
 * treeUsage turns the summed ticks and pages into nanoseconds and bytes using the system's
 * clock-tick rate and page size. A child whose pid is missing from the snapshot keeps an empty
 * reading.
 */
#include "platform/process_stats.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <string_view>
#include <unordered_map>

namespace platform {
namespace {

struct ProcEntry {
  int ppid = 0;
  uint64_t ticks = 0;  // utime + stime + cutime + cstime: reaped descendants stay counted
  uint64_t residentPages = 0;
};

// The fields of /proc/<pid>/stat that follow the command name, which is
// in parentheses and may itself hold blanks and parentheses.
std::optional<ProcEntry> readStat(int procFd, std::string_view pid) {
  char path[48];
  // Longer names cannot be pids, and the limit keeps the pid plus "/stat" and its terminator
  // inside path.
  if (pid.size() > 32) return std::nullopt;
  const size_t n = pid.copy(path, pid.size());
  std::string_view("/stat").copy(path + n, 5);
  path[n + 5] = '\0';
  const int fd = openat(procFd, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buf[1024];
  const ssize_t got = read(fd, buf, sizeof buf);
  close(fd);
  if (got <= 0) return std::nullopt;
  const std::string_view text(buf, static_cast<size_t>(got));
  // The last ')' ends the command name, so parentheses inside the name cannot shift the field
  // count; nameEnd + 2 then skips ") ".
  const size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string_view::npos) return std::nullopt;
  // Field 3 (state) comes first after ") "; we want 4 (ppid), 14–17 and 24.
  uint64_t fields[25] = {};
  size_t at = nameEnd + 2;
  for (int field = 3; field <= 24 && at < text.size(); ++field) {
    const size_t next = text.find(' ', at);
    const std::string_view word = text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
    if (field != 3) {
      int64_t value = 0;
      // A word that fails to parse leaves value at 0, and a negative value is clamped to 0 before
      // it is stored.
      std::from_chars(word.data(), word.data() + word.size(), value);
      fields[field] = value < 0 ? 0 : static_cast<uint64_t>(value);
    }
    if (next == std::string_view::npos) break;
    at = next + 1;
  }
  return ProcEntry{static_cast<int>(fields[4]), fields[14] + fields[15] + fields[16] + fields[17], fields[24]};
}

}  // namespace

std::vector<std::optional<TreeUsage>> treeUsage(const std::vector<const Child*>& children) {
  std::vector<std::optional<TreeUsage>> out(children.size());
  if (children.empty()) return out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  std::unordered_map<int, ProcEntry> entries;
  std::unordered_multimap<int, int> kids;  // parent → child
  for (dirent* e; (e = readdir(proc)) != nullptr;) {
    // Only names starting with 1–9 are pids, so entries such as "self" and dot entries are skipped
    // before parsing.
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    int pid = 0;
    const std::string_view name(e->d_name);
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{}) continue;
    if (auto entry = readStat(dirfd(proc), name)) {
      // The link is recorded only for pids whose entry exists, so entries.at never misses while
      // the walk below follows kids.
      kids.emplace(entry->ppid, pid);
      entries.emplace(pid, *entry);
    }
  }
  closedir(proc);

  static const long tickHz = sysconf(_SC_CLK_TCK);
  static const long pageBytes = sysconf(_SC_PAGESIZE);
  for (size_t i = 0; i < children.size(); ++i) {
    const int root = children[i]->pid();
    if (!entries.contains(root)) continue;
    uint64_t ticks = 0, pages = 0;
    std::vector<int> pending{root};
    while (!pending.empty()) {
      const int pid = pending.back();
      pending.pop_back();
      const ProcEntry& entry = entries.at(pid);
      ticks += entry.ticks;
      pages += entry.residentPages;
      const auto [from, to] = kids.equal_range(pid);
      for (auto it = from; it != to; ++it) pending.push_back(it->second);
    }
    TreeUsage usage;
    // At 100 ticks per second each tick is 10,000,000 ns, so 250 ticks give 2.5 s.
    usage.cpu = std::chrono::nanoseconds(static_cast<int64_t>(ticks * (1'000'000'000 / tickHz)));
    usage.residentBytes = pages * static_cast<uint64_t>(pageBytes);
    out[i] = usage;
  }
  return out;
}

}  // namespace platform
