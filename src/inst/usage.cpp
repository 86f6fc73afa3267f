// Sampling what running servers use, and the history kept of it.
#include "inst/usage.h"

#include <algorithm>
#include <utility>
#include <condition_variable>

#include "inst/instance.h"
#include "inst/manager.h"

namespace inst {

void UsageHistory::record(uint64_t gen, std::chrono::steady_clock::time_point steady,
                          std::chrono::system_clock::time_point wall, const platform::TreeUsage& reading) {
  std::lock_guard lock(mu_);
  // A new run number drops the previous run's samples and last reading, so CPU time is never
  // subtracted across two processes; the new run's first reading only sets the baseline.
  if (gen != gen_) {
    gen_ = gen;
    lastAt_.reset();
    samples_.clear();
  }
  // The new reading always becomes the baseline, even when it produces no sample.
  const auto previousAt = std::exchange(lastAt_, steady);
  const auto previousCpu = std::exchange(lastCpu_, reading.cpu);
  // There is no sample without an earlier reading from this run, and none when the steady clock
  // has not advanced, since that would divide by zero.
  if (!previousAt || steady <= *previousAt) return;
  // A descendant that left the tree unreaped takes its time along: never below zero.
  const double cpu = std::max<double>(0, static_cast<double>((reading.cpu - previousCpu).count()));
  const double elapsed = static_cast<double>(std::chrono::nanoseconds(steady - *previousAt).count());
  // This is percent of one core: 1.5 s of CPU over 2 s elapsed gives 75, and 3 s over 2 s on
  // several cores gives 150.
  samples_.push_back({wall, cpu / elapsed * 100, reading.residentBytes});
  // live_ turns true only once a real sample exists. Samples dated more than kUsageWindow before
  // this one's wall time are then dropped from the front.
  live_ = true;
  while (!samples_.empty() && samples_.front().at < wall - kUsageWindow) samples_.pop_front();
}

void UsageHistory::idle() {
  std::lock_guard lock(mu_);
  // The samples stay, so the last run's history remains readable. Clearing lastAt_ makes the next
  // reading a baseline rather than a sample spanning the idle gap.
  live_ = false;
  lastAt_.reset();
}

std::optional<UsageSample> UsageHistory::current() const {
  std::lock_guard lock(mu_);
  if (!live_ || samples_.empty()) return std::nullopt;
  return samples_.back();
}

std::vector<UsageSample> UsageHistory::samples() const {
  std::lock_guard lock(mu_);
  return {samples_.begin(), samples_.end()};
}

Result<InstanceUsage> Manager::Usage(const std::string& name) const {
  auto found = find(name);
  if (!found) return found.error();
  const Instance& instance = **found;
  InstanceUsage usage;
  usage.status = instance.View().status;
  // A stopped instance reports no current figure, even while its history still holds a live
  // sample.
  if (usage.status != RunStatus::Stopped) usage.current = instance.usage_.current();
  usage.samples = instance.usage_.samples();
  usage.every = timing_.sampleEvery;
  usage.online = instance.OnlinePlayers();
  return usage;
}

std::vector<std::pair<std::string, UsageSample>> Manager::UsageNow() const {
  std::vector<std::pair<std::string, UsageSample>> now;
  for (const auto& instance : all())
    if (auto current = instance->usage_.current()) now.emplace_back(instance->Name(), *current);
  return now;
}

void Manager::sampleUsage(std::stop_token stop) {
  std::mutex mu;
  std::condition_variable_any never;
  std::unique_lock lock(mu);
  for (;;) {
    (void)never.wait_for(lock, stop, timing_.sampleEvery, [] { return false; });
    if (stop.stop_requested()) return;
    // Only running servers are read; the processes stay alive for the
    // reading because their handles are held here.
    std::vector<std::shared_ptr<Instance>> running;
    std::vector<std::shared_ptr<platform::Child>> procs;
    std::vector<uint64_t> gens;
    for (const auto& instance : all()) {
      // Process handle and run number are read together, so the number passed to record belongs to
      // the process being measured.
      auto [proc, gen] = instance->readRun([](const Instance::RunState& run) { return std::pair{run.proc, run.runGen}; });
      if (!proc) {
        instance->usage_.idle();
        continue;
      }
      running.push_back(instance);
      procs.push_back(std::move(proc));
      gens.push_back(gen);
    }
    // With nothing running, the loop goes back to waiting without taking a reading.
    if (running.empty()) continue;
    std::vector<const platform::Child*> children;
    for (const auto& proc : procs) children.push_back(proc.get());
    // readings lines up with children by index. An empty entry means that process could not be
    // read, and it is treated as idle.
    const auto readings = platform::treeUsage(children);
    const auto steady = std::chrono::steady_clock::now();
    const auto wall = std::chrono::system_clock::now();
    for (size_t i = 0; i < running.size(); ++i) {
      if (readings[i]) running[i]->usage_.record(gens[i], steady, wall, *readings[i]);
      else running[i]->usage_.idle();
    }
  }
}

}  // namespace inst
