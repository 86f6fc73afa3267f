#pragma once
#include "web/http.h"

namespace web {

// GET of any path no other route takes: the embedded interface files, with
// "/" answering index.html; unknown files answer 404 "404 page not found".
Reply serveInterfaceFile(const Request& req);

}  // namespace web
