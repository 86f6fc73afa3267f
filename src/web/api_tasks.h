#pragma once
// GET /api/tasks/{id}: the task's snapshot, polled by the interface.
#include <httplib.h>

#include "web/router.h"
#include "web/services.h"

namespace web {

void handleTask(Services& s, const httplib::Request& req, httplib::Response& res, const PathParams& params);

}  // namespace web
