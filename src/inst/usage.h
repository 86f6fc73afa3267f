#pragma once
// What a running server costs the machine: its CPU (percent of one core)
// and resident memory, sampled by the manager every couple of seconds and
// kept for the last few minutes of the run.
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "inst/instance_view.h"
#include "platform/process_stats.h"

namespace inst {

inline constexpr std::chrono::minutes kUsageWindow{5};

struct UsageSample {
  std::chrono::system_clock::time_point at;
  double cpuPercent = 0;  // of one core, since the reading before; above 100 on several cores
  uint64_t residentBytes = 0;
};

// What the server's page shows about one instance.
struct InstanceUsage {
  RunStatus status = RunStatus::Stopped;
  // The latest sample, while a process runs.
  std::optional<UsageSample> current;
  // Oldest first: the last kUsageWindow of the current run, or of the last
  // one until the next start.
  std::vector<UsageSample> samples;
  std::chrono::milliseconds every{0};
  std::vector<std::string> online;  // players online, by name
};

// An instance's samples. Readings are cumulative (CPU time so far), so a
// sample needs two of them from the same run; a new run starts afresh.
// The lock is taken alone.
class UsageHistory {
 public:
  // A reading of run `gen`; `steady` times the interval, `wall` dates the sample.
  void record(uint64_t gen, std::chrono::steady_clock::time_point steady, std::chrono::system_clock::time_point wall,
              const platform::TreeUsage& reading);
  // No process now: there is no current figure until the next run's readings.
  void idle();
  std::optional<UsageSample> current() const;
  std::vector<UsageSample> samples() const;

 private:
  mutable std::mutex mu_;  // guards everything below
  uint64_t gen_ = 0;
  std::optional<std::chrono::steady_clock::time_point> lastAt_;
  std::chrono::nanoseconds lastCpu_{0};
  bool live_ = false;
  std::deque<UsageSample> samples_;
};

}  // namespace inst
