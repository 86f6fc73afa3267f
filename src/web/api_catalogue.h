#pragma once
// The server core catalogue: GET /api/cores, /api/mcversions, /api/builds.
#include "web/http.h"
#include "web/services.h"

namespace web {

Reply handleCores(Services& s, const Request& req);
// ?core=&snapshots=1
Reply handleMCVersions(Services& s, const Request& req);
// ?core=&mc=
Reply handleBuilds(Services& s, const Request& req);

}  // namespace web
