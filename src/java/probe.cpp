/*
 * Runs a candidate launcher with -version under a time limit and reads its version from the
 * output. probeAll does this for many launchers in parallel.
 */
#include "java/probe.h"

#include <chrono>

#include "java/parallel.h"
#include "java/version.h"
#include "platform/process.h"
#include "procutil/hygiene.h"

namespace java {
namespace {

constexpr std::chrono::seconds kProbeLimit{5};
constexpr size_t kParallelProbes = 8;

}  // namespace

std::optional<Probe> probeJava(const std::string& path) {
  platform::SpawnSpec spec;
  spec.program = path;
  spec.args = {"-version"};
  spec.env = procutil::CleanEnv();
  spec.timeLimit = kProbeLimit;
  auto ran = platform::run(spec);
  if (!ran || !ran->status.success()) return std::nullopt;
  auto version = versionFromBanner(ran->output);
  if (!version) return std::nullopt;
  const int major = runtimeMajor(*version);
  // A version from which no positive runtime major follows counts as no Java.
  if (major <= 0) return std::nullopt;
  return Probe{*version, major};
}

std::vector<ScannedJava> probeAll(const std::vector<std::string>& paths, const Context& ctx) {
  std::vector<std::optional<Probe>> probes(paths.size());
  runBounded(paths.size(), kParallelProbes, [&](size_t i) {
    // Each index writes only its own slot, so no lock is needed. Once ctx ends, the remaining
    // slots stay empty.
    if (!ctx.done()) probes[i] = probeJava(paths[i]);
  });
  std::vector<ScannedJava> found;
  for (size_t i = 0; i < paths.size(); ++i)
    if (probes[i]) found.push_back({paths[i], probes[i]->major, probes[i]->version});
  return found;
}

}  // namespace java
