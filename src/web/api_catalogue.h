#pragma once
// The server core catalogue: GET /api/cores, /api/mcversions, /api/builds.
#include <httplib.h>

namespace web {

void handleCores(const httplib::Request& req, httplib::Response& res);
// ?core=&snapshots=1
void handleMCVersions(const httplib::Request& req, httplib::Response& res);
// ?core=&mc=
void handleBuilds(const httplib::Request& req, httplib::Response& res);

}  // namespace web
