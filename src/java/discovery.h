#pragma once
// The Javas already on the machine: found by a scan (at every start and on
// request) or added by hand, remembered in javas.json, and handed to
// instance creation when one of the right major version exists.
//
// Locks: mu_ guards the list; fileMu_ keeps writes of javas.json in order
// and may be held while mu_ is taken, never the reverse. Probes and
// javas.json are never touched under mu_.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "dl/fetch.h"
#include "java/provisioner.h"
#include "java/types.h"

namespace java {

class Discovery {
 public:
  // javas.json lives in `cacheDir`. Javas inside the portable runtimes'
  // folder are never listed here, and `portable` provides what Resolve
  // falls back to.
  Discovery(Provisioner& portable, const std::string& cacheDir);

  // Probes every candidate of this system, stores the answering ones
  // (sorted) and writes javas.json. Scans may overlap; the last to finish
  // is what stays. Once `ctx` ends no further probe starts, and the
  // incomplete result is answered but not stored.
  std::vector<ScannedJava> Scan(const Context& ctx = Context::background());
  // The list as it stands; the first call reads javas.json unless a scan
  // was first.
  std::vector<ScannedJava> Cached();
  // A Java chosen by the user (its launcher or installation folder), probed
  // and appended. A Java already in the list answers its new entry and
  // changes nothing. Refusals are BadRequest.
  Result<ScannedJava> AddManual(const std::string& path);

  // The launcher a new instance needing `major` uses: the first listed Java
  // of exactly that major whose file still exists (after a scan, when none
  // has finished in this run), else the portable runtime (provisioned when
  // missing).
  Result<std::string> Resolve(const Context& ctx, int major, const LogFn& logf, const dl::Progress& progress);

 private:
  void persist();
  // The first listed Java of exactly `major` whose file still exists.
  std::optional<std::string> installed(int major, const LogFn& logf);

  Provisioner& portable_;
  const std::string file_;
  std::mutex fileMu_;
  std::mutex mu_;
  // guarded by mu_:
  std::vector<ScannedJava> list_;
  bool loaded_ = false;
  bool scannedThisRun_ = false;
};

}  // namespace java
