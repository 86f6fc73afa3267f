#pragma once
// What the handlers share: the services of the running program (each guards
// itself) and a few facts fixed at start-up. Handlers receive it by
// reference and reach nothing else.
#include <functional>

#include "app/config.h"
#include "app/settings.h"
#include "inst/create.h"
#include "inst/manager.h"
#include "java/discovery.h"
#include "java/provisioner.h"
#include "mcsrc/catalogue.h"
#include "tasks/task.h"
#include "web/access.h"

namespace web {

struct Services {
  app::ConfigStore& config;
  Access& access;
  const mcsrc::Catalogue& catalogue;
  tasks::Manager& tasks;
  inst::Manager& instances;
  inst::Creator& creator;
  java::Discovery& javas;
  java::Provisioner& runtimes;
  app::AutostartSwitch autostart;
  // Asks the program to quit; never blocks. Empty in tests that do not need it.
  std::function<void()> quit;
  int port = 0;  // the port actually bound
};

}  // namespace web
