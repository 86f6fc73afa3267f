#pragma once
// What every handler shares: the managers (each guards itself) and the bound
// port. Read-only after start-up; handlers receive it by reference.
#include <functional>

namespace web {

struct Services {
  int port = 0;
  // Asks the program to quit; never blocks. Empty in tests that do not need it.
  std::function<void()> quit;
};

}  // namespace web
