// Must not compile: a handler that works on an instance's run state
// directly instead of asking the manager.
#include "inst/instance.h"

void stopBehindTheManagersBack(inst::Instance& instance) {
  instance.changeRun([](auto& run) { run.proc.reset(); });
}
