#pragma once
// The application's own routes: what the machine and the program look like,
// the settings, quitting, local folders and background pictures.
#include <httplib.h>

#include "web/router.h"
#include "web/services.h"

namespace web {

void handleApp(Services& s, const httplib::Request& req, httplib::Response& res);
void handleSetConfig(Services& s, const httplib::Request& req, httplib::Response& res);
void handleShutdown(Services& s, const httplib::Request& req, httplib::Response& res);
void handlePickDir(Services& s, const httplib::Request& req, httplib::Response& res);
void handleOpenPath(Services& s, const httplib::Request& req, httplib::Response& res);
void handleBGList(Services& s, const httplib::Request& req, httplib::Response& res);
void handleBGImage(const httplib::Request& req, httplib::Response& res, const PathParams& params);

// The picture content type for a file name, "" when it is not a picture.
std::string pictureType(std::string_view name);

}  // namespace web
