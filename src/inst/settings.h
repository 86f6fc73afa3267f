#pragma once
// What instance.json holds: an instance's identity, how it starts and its
// policies. Written with its keys in a fixed order, read strictly by type.
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "base/timestamp.h"

namespace inst {

// One daily action: "restart", "command" or "backup" at "HH:MM".
struct Schedule {
  std::string type;
  std::string at;
  std::string args;  // the console command of "command"
  bool operator==(const Schedule&) const = default;
};

struct Policies {
  bool crashRestart = false;
  std::vector<Schedule> schedules;
  bool operator==(const Policies&) const = default;
};

struct Settings {
  std::string name;
  std::string core;
  std::string mc;
  std::string build;
  int javaMajor = 0;
  std::string javaPath;
  int xmxMb = 0;
  int xmsMb = 0;
  // "jar:<file>" or "args:<relative path with />"; see launch.h.
  std::string launchTarget;
  std::vector<std::string> extraJvm;
  std::string consoleEncoding;  // "auto", "utf-8", "gbk"; empty = auto
  Policies policies;
  Timestamp createdAt;
  bool operator==(const Settings&) const = default;
};

OrderedJson toJson(const Policies& policies);
OrderedJson toJson(const Settings& settings);
// A missing key keeps its default; a key of the wrong type fails.
Result<Policies> decodePolicies(const Json& json);
Result<Settings> decodeSettings(const Json& json);

// The text of instance.json: two-space indented.
std::string encodeInstanceFile(const Settings& settings);

}  // namespace inst
