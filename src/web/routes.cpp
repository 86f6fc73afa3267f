#include "web/routes.h"

#include "web/access.h"
#include "web/api_app.h"
#include "web/api_catalogue.h"
#include "web/api_tasks.h"
#include "web/static_files.h"

namespace web {
namespace {

using ServiceHandler = void (*)(Services&, const httplib::Request&, httplib::Response&);

Handler with(Services& s, ServiceHandler h) {
  return [&s, h](const httplib::Request& req, httplib::Response& res, const PathParams&) { h(s, req, res); };
}

Handler plain(void (*h)(const httplib::Request&, httplib::Response&)) {
  return [h](const httplib::Request& req, httplib::Response& res, const PathParams&) { h(req, res); };
}

}  // namespace

Router buildRoutes(Services& s) {
  Router r;
  r.setFallback(serveInterfaceFile);
  r.add("GET", "/bg/{name}", handleBGImage);
  r.add("GET", "/api/app", with(s, handleApp));
  r.add("GET", "/api/bg", with(s, handleBGList));
  r.add("POST", "/api/pickdir", with(s, handlePickDir));
  r.add("POST", "/api/openpath", with(s, handleOpenPath));
  r.add("POST", "/api/login", plain(handleLogin));
  r.add("POST", "/api/shutdown", with(s, handleShutdown));
  r.add("PUT", "/api/config", with(s, handleSetConfig));
  r.add("GET", "/api/cores", plain(handleCores));
  r.add("GET", "/api/mcversions", plain(handleMCVersions));
  r.add("GET", "/api/builds", plain(handleBuilds));
  r.add("GET", "/api/tasks/{id}", [&s](const httplib::Request& req, httplib::Response& res, const PathParams& p) {
    handleTask(s, req, res, p);
  });
  return r;
}

}  // namespace web
