#pragma once
// The Javas the program knows: ones found on the machine, and its own
// portable runtimes.
#include <functional>
#include <string>
#include <vector>

#include "base/json.h"

namespace java {

// One Java found on the machine.
struct ScannedJava {
  std::string path;     // the launcher
  int major = 0;        // 8, 17, 21 …
  std::string version;  // as the runtime reports it: 1.8.0_392, 17.0.9
  bool operator==(const ScannedJava&) const = default;
};

// One portable runtime of the program's own.
struct Info {
  int major = 0;
  std::string path;  // its launcher
  bool operator==(const Info&) const = default;
};

// The caller's log (a task's), one line per call.
using LogFn = std::function<void(const std::string&)>;

// {"path", "major", "version"}, in that order.
OrderedJson toJSON(const ScannedJava& java);
OrderedJson toJSON(const std::vector<ScannedJava>& list);
// {"major", "path"} per entry.
OrderedJson toJSON(const std::vector<Info>& list);

}  // namespace java
