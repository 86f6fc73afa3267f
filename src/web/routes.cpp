#include "web/routes.h"

#include "web/access.h"
#include "web/static_files.h"

namespace web {

Router buildRoutes(Services& services) {
  (void)services;
  Router r;
  auto plain = [](void (*h)(const httplib::Request&, httplib::Response&)) {
    return [h](const httplib::Request& req, httplib::Response& res, const PathParams&) { h(req, res); };
  };
  r.setFallback(serveInterfaceFile);
  r.add("POST", "/api/login", plain(handleLogin));
  return r;
}

}  // namespace web
