#pragma once
// Creating a server: a short request in; a ready directory with the server
// files, eula.txt, server.properties and the run scripts, and a registered
// instance out. The work runs as a task on a worker of its own; a failed or
// abandoned creation leaves no directory and no instance behind.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "app/config.h"
#include "base/context.h"
#include "base/result.h"
#include "dl/fetch.h"
#include "inst/manager.h"
#include "inst/workers.h"
#include "mcsrc/catalogue.h"
#include "mcsrc/types.h"
#include "tasks/task.h"

namespace inst {

struct CreateReq {
  std::string name = {};
  std::string core = {};
  std::string mc = {};
  std::string build = {};
  int xmxMb = 0;  // below 512 becomes 2048
  int port = 0;   // outside 1–65535 becomes 25565
  bool eula = false;
  bool onlineMode = false;
  bool allowFlight = false;
  std::string motd = {};  // empty: "Kestrelix 服务器"
  std::string difficulty = {};
  std::string gamemode = {};
  std::string root = {};  // empty: the servers root; callers clear it for remote requests
};

// The directory name for an instance name: blanks and dots become "-",
// ASCII letters, digits, "-" and "_" stay, the rest goes; "-" and "_" are
// trimmed from both ends. Nothing left: "server-YYYYMMDD-hhmmss" of `now`.
std::string slugify(std::string_view name,
                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// A Java executable of `major`, provided if need be; what it does goes to
// `log`, its downloads to `progress`.
using JavaResolver = std::function<Result<std::string>(const Context& ctx, int major,
                                                       const std::function<void(const std::string&)>& log,
                                                       const dl::Progress& progress)>;

// The limits of a creation. Tests shorten the waits.
struct CreateTiming {
  std::chrono::milliseconds deadline = std::chrono::minutes(90);
  std::chrono::milliseconds installerLimit = std::chrono::minutes(40);  // one run
  std::chrono::milliseconds installerRetryWait = std::chrono::seconds(3);
};

class Creator {
 public:
  Creator(Manager& instances, app::ConfigStore& config, tasks::Manager& tasks, const mcsrc::Catalogue& catalogue,
          JavaResolver resolveJava, CreateTiming timing = {});
  // Creations still running are cancelled; they clean up before this returns.
  ~Creator();
  Creator(const Creator&) = delete;
  Creator& operator=(const Creator&) = delete;

  // Checks the request and starts the creation; the task's id. A refusal
  // (BadRequest, or Conflict for a name in use) starts nothing.
  Result<std::string> CreateAsync(CreateReq req);

  // Every check, the choice of the directory and the reservation of the
  // name (and of the directory, so that My Server and My.Server never share
  // one). `req` is normalised in place. The directory is not made here.
  Result<std::string> validateCreate(CreateReq& req);
  // The six steps into `dir`; registers the instance on success.
  Result<void> runCreate(const Context& ctx, tasks::Task& task, const std::string& dir, const CreateReq& req);

 private:
  // What a core has placed in the directory before the installer step.
  struct Placed {
    std::string launchTarget = {};   // empty: found after the installer
    std::string installerFile = {};  // empty: no installer
  };

  Result<std::string> chooseDirectory(const std::string& root, const std::string& name) const;
  // Puts the core's server files into `dir` the way its catalogue row says.
  Result<Placed> place(const Context& ctx, tasks::Task& task, mcsrc::Placement placement, const std::string& dir,
                       const CreateReq& req, const mcsrc::Artifact& vanilla, Settings& s);
  // Downloads into the shared cache (verified, reused), then copies into the instance.
  Result<void> fetchToInstance(const Context& ctx, tasks::Task& task, const std::string& sub, const std::string& dir,
                               const std::string& dest, const mcsrc::Artifact& artifact);
  Result<Placed> placeFabric(const Context& ctx, tasks::Task& task, const std::string& dir, const CreateReq& req,
                             const mcsrc::Artifact& vanilla, Settings& s);
  Result<Placed> placeForge(const Context& ctx, tasks::Task& task, const std::string& dir, const CreateReq& req,
                            const mcsrc::Artifact& vanilla);
  Result<Placed> placeNeoForge(const Context& ctx, tasks::Task& task, const std::string& dir, const CreateReq& req,
                               const mcsrc::Artifact& vanilla);
  // eula.txt, the first server.properties values and the log4j mitigation.
  Result<void> writeGameFiles(const Context& ctx, tasks::Task& task, const std::string& dir, const CreateReq& req,
                              Settings& s);

  Manager& instances_;
  app::ConfigStore& config_;
  tasks::Manager& tasks_;
  const mcsrc::Catalogue& catalogue_;
  const JavaResolver resolveJava_;
  const CreateTiming timing_;
  // Last: joined first, while everything they use still exists.
  Workers workers_;
};

}  // namespace inst
