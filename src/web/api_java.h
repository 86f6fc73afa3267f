#pragma once
// Java runtimes: GET /api/javas, POST /api/javas/scan, POST /api/javas/add.
#include "web/http.h"
#include "web/services.h"

namespace web {

Reply handleJavas(Services& s, const Request& req);
// Waits for a full scan.
Reply handleJavaScan(Services& s, const Request& req);
// Local requests only: the path names a file on this machine.
Reply handleJavaAdd(Services& s, const Request& req);

}  // namespace web
