#pragma once
// The application's own routes: what the machine and the program look like,
// the settings, quitting, local folders and background pictures.
#include "web/http.h"
#include "web/services.h"

namespace web {

Reply handleApp(Services& s, const Request& req);
Reply handleSetConfig(Services& s, const Request& req);
Reply handleShutdown(Services& s, const Request& req);
Reply handlePickDir(Services& s, const Request& req);
Reply handleOpenPath(Services& s, const Request& req);
Reply handleBGList(Services& s, const Request& req);
Reply handleBGImage(Services& s, const Request& req);

}  // namespace web
