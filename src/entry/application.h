#pragma once
// The running program: one object that owns every service, builds them in
// dependency order and tears them down in reverse. Nothing else holds
// process-wide state; handlers reach the services through it.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/config.h"
#include "app/endpoints.h"
#include "app/flags.h"
#include "base/context.h"
#include "base/result.h"
#include "dl/fetch.h"
#include "dl/http_client.h"
#include "events/bus.h"
#include "inst/create.h"
#include "inst/manager.h"
#include "java/discovery.h"
#include "java/provisioner.h"
#include "mcsrc/catalogue.h"
#include "platform/dir_lock.h"
#include "platform/lifecycle.h"
#include "tasks/task.h"
#include "web/access.h"
#include "web/http_server.h"
#include "web/router.h"
#include "web/services.h"

namespace entry {

// Room for exactly one pending quit request; further requests while one is
// pending are dropped. Neither call blocks, so handlers and signal watchers
// may call them at any time.
class QuitQueue {
 public:
  void request();
  // An interrupt from the system: a request while the program serves; once
  // shutdown has begun, true: the user wants out now, without waiting.
  bool interrupt();
  // Blocks until a request arrives, takes it and begins shutdown.
  void wait();
  // Whether a request waits to be taken.
  bool pending() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  // guarded by mu_:
  bool pending_ = false;
  bool shuttingDown_ = false;
};

class Application {
 public:
  // Everything up to serving: the data directory (refused while another
  // program uses it), services, the listener on the flags' port (or a free
  // one), the launch line. A fatal start-up error is answered with the text
  // the user is shown.
  static Result<std::unique_ptr<Application>> Start(const app::Flags& flags);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>/?token=<launch token>"
  std::string launchURL() const;

  // Shows the interface as the flags say, serves until a quit request
  // (interrupt, /api/shutdown), then shuts down: stop accepting and end the
  // streams, stop the servers, stop the workers. An interrupt during
  // shutdown ends the process at once.
  void Run();

 private:
  Application(platform::DirectoryLock dirLock, std::unique_ptr<app::ConfigStore> config, const app::Flags& flags);
  Result<void> listen();
  void onQuitSignal();
  void shutdown();

  const app::Flags flags_;
  // Services, in the order they are built. Members are destroyed in reverse.
  platform::DirectoryLock dirLock_;  // one program per data directory
  std::unique_ptr<app::ConfigStore> config_;
  const app::Endpoints endpoints_;
  dl::HTTPClient http_;
  dl::Downloader downloader_;
  // Ends when shutdown begins: background deliveries stop waiting.
  const Context lifetime_ = Context::background().withCancel();
  events::Bus bus_;
  tasks::Manager tasks_;
  mcsrc::Catalogue catalogue_;
  java::Provisioner runtimes_;
  java::Discovery javas_;
  inst::Manager instances_;
  // Before the instances go: a creation still running is cancelled and cleans up.
  inst::Creator creator_;
  web::Access access_;
  QuitQueue quit_;
  web::Services services_;
  web::Router router_;
  web::HttpServer server_;
  int port_ = 0;
  // The start-up scan of installed Javas; nothing waits for it but the end,
  // and by then no further probe starts.
  std::jthread javaScan_;
  // Last: signals arrive only while everything above exists.
  std::unique_ptr<platform::QuitSignals> signals_;
};

}  // namespace entry
