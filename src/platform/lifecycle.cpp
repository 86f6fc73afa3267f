#include "platform/lifecycle.h"

#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

namespace platform {

void exitProcess(int code) {
  killJob();  // children in the job end with the program, grandchildren included
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace platform
