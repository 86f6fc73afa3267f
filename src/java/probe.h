#pragma once
// Asking a Java what it is: "java -version", at most 5 s, in the cleaned
// environment of every child.
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "java/types.h"

namespace java {

struct Probe {
  std::string version;
  int major = 0;
};

// nullopt when the program does not start, fails, runs out of time, or
// names no version with a major above 0.
std::optional<Probe> probeJava(const std::string& path);

// Every launcher of `paths` that answers, at most 8 probed at once; in no
// particular order. Once `ctx` ends, the launchers not yet probed are
// skipped.
std::vector<ScannedJava> probeAll(const std::vector<std::string>& paths, const Context& ctx);

}  // namespace java
