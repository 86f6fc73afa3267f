#pragma once
// Portable Java runtimes in the program's own runtimes folder: the runtime
// of major version N lives in java-N and never touches the system's Java or
// its environment. A missing one is downloaded from the first source that
// delivers: the TUNA mirror of the Adoptium builds, the Adoptium API, then
// Mojang's own runtimes file by file (mirror or Mojang, as the download
// setting orders them). Archives are kept in the cache folder's "java", so
// a repeated attempt is cheap.
//
// A runtime folder only ever receives a complete runtime: every source
// writes into a folder beside it that takes its place at the end.
#include <mutex>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "dl/fetch.h"
#include "java/types.h"
#include "mcsrc/catalogue.h"

namespace java {

struct RuntimeManifest;

class Provisioner {
 public:
  Provisioner(const mcsrc::Catalogue& catalogue, std::string runtimesDir, std::string cacheDir);

  const std::string& RuntimesDir() const { return runtimesDir_; }
  std::string Dir(int major) const;
  // Dir(major)/bin/java(.exe).
  std::string Exe(int major) const;
  // Whether Exe(major) exists and is not a folder.
  bool IsInstalled(int major) const;
  // The installed runtimes, lowest major first; none when the folder
  // cannot be read.
  std::vector<Info> Installed() const;

  // Exe(major), provisioned first when it is not installed; every step is
  // logged through `logf`, download progress goes to `progress` (which may
  // be empty, and may be called from several threads). One call at a time
  // in the whole program: a second caller waits, and may find its runtime
  // already there. The error names each source's failure.
  Result<std::string> Ensure(const Context& ctx, int major, const LogFn& logf, const dl::Progress& progress);

 private:
  struct Request;
  Result<void> fromTuna(const Request& r);
  Result<void> fromAdoptium(const Request& r);
  Result<void> fromMojang(const Request& r);
  // Downloads a published archive into the cache and unpacks it as the runtime.
  Result<void> installArchive(const Request& r, const std::string& url, const std::string& name,
                              const std::string& sha256);
  // Downloads a Mojang runtime's files, at most 6 at once.
  Result<void> installFiles(const Request& r, const RuntimeManifest& manifest);
  Result<std::string> installed(int major) const;

  const mcsrc::Catalogue& catalogue_;
  const std::string runtimesDir_;
  const std::string archivesDir_;
  std::mutex ensureMu_;  // held for a whole Ensure
};

}  // namespace java
