#pragma once
#include <httplib.h>

#include "web/router.h"

namespace web {

// GET of any path no other route takes: the embedded interface files, with
// "/" answering index.html; unknown files answer 404 "404 page not found".
void serveInterfaceFile(const httplib::Request& req, httplib::Response& res, const PathParams&);

}  // namespace web
