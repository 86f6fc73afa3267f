#pragma once
// Instances: the list, their settings, deletion and server.properties.
#include "web/http.h"
#include "web/services.h"

namespace web {

Reply handleInstances(Services& s, const Request& req);
// PUT /api/instances/{name}/settings
Reply handleCreateInstance(Services& s, const Request& req);
Reply handleInstanceSettings(Services& s, const Request& req);
// DELETE /api/instances/{name}?files=1
Reply handleDeleteInstance(Services& s, const Request& req);
// GET and PUT /api/instances/{name}/properties
Reply handleGetProperties(Services& s, const Request& req);
Reply handlePutProperties(Services& s, const Request& req);
// POST /api/instances/{name}/start, stop, kill, command and opendir
Reply handleStart(Services& s, const Request& req);
Reply handleStop(Services& s, const Request& req);
Reply handleKill(Services& s, const Request& req);
Reply handleCommand(Services& s, const Request& req);
Reply handleOpenDir(Services& s, const Request& req);
// GET /api/instances/{name}/console: the live console as Server-Sent Events
Reply handleConsole(Services& s, const Request& req);

}  // namespace web
