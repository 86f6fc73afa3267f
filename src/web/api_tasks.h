#pragma once
// GET /api/tasks/{id}: the task's snapshot, polled by the interface.
#include "web/http.h"
#include "web/services.h"

namespace web {

Reply handleTask(Services& s, const Request& req);

}  // namespace web
