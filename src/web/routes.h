#pragma once
#include "web/router.h"
#include "web/services.h"

namespace web {

// The whole route table. `services` must outlive the router.
Router buildRoutes(Services& services);

}  // namespace web
