#pragma once
// What every handler shares: the managers (each guards itself) and the bound
// port. Read-only after start-up; handlers receive it by reference.
#include <functional>

namespace tasks {
class Manager;
}

namespace web {

struct Services {
  int port = 0;
  // Asks the program to quit; never blocks. Empty in tests that do not need it.
  std::function<void()> quit;
  // Long-running work (creation, import); absent in tests that do not need it.
  tasks::Manager* tasks = nullptr;
};

}  // namespace web
