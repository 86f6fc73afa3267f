#pragma once
// The command line: single-dash flags whose value follows after "=" or a
// blank (booleans take a value only after "=").
#include <string>
#include <vector>

namespace app {

struct Flags {
  bool nogui = false;
  bool minimized = false;
  int port = 27333;
};

struct FlagParse {
  Flags flags;
  int exitCode = -1;   // >= 0: stop now with this status
  std::string output;  // text to print before stopping (usage, error)
};

FlagParse parseFlags(const std::vector<std::string>& args);

}  // namespace app
