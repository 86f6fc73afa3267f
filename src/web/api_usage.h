#pragma once
// What running servers use: CPU, memory and who is online.
#include "web/http.h"
#include "web/services.h"

namespace web {

// GET /api/instances/{name}/stats: the current figures and the last minutes of samples
Reply handleInstanceStats(Services& s, const Request& req);
// GET /api/stats: the current figures of every running server
Reply handleStats(Services& s, const Request& req);

}  // namespace web
