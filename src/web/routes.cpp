/*
 * Builds the program's one route table. Handlers that need the shared services are wrapped to fit
 * the Handler shape, and each API path is registered with its method and, where set, its failure
 * rule and pace. GET paths that no route takes go to the embedded interface files. The table is
 * returned by value, and its handlers keep referring to the services passed in.
 */
#include "web/routes.h"

#include "web/api_app.h"
#include "web/api_catalogue.h"
#include "web/api_instances.h"
#include "web/api_java.h"
#include "web/api_tasks.h"
#include "web/api_usage.h"
#include "web/static_files.h"

namespace web {
namespace {

using ServiceHandler = Reply (*)(Services&, const Request&);

Handler with(Services& s, ServiceHandler h) {
  // s is captured by reference and the function pointer by value, so every call passes the same
  // services to the handler.
  return [&s, h](const Request& req) { return h(s, req); };
}

// The routes whose every failure answers 400 (a refused start and an
// unknown instance alike); refused access keeps its own status.
constexpr Failures kAllAs400 = Failures::AllAs400;
// The routes whose handler may wait on an outside service, a desktop dialog
// or a scan of the disks: they cannot take the workers quick routes need.
constexpr Pace kMayBlock = Pace::MayBlock;

}  // namespace

Router buildRoutes(Services& s) {
  Router r;
  // Because the fallback takes any GET no route matches, an unknown /api/ path fetched by GET also
  // answers the 404 page.
  r.setFallback(serveInterfaceFile);
  // The {name} parameter covers a single segment, so a name containing '/' arrives only as "%2F"
  // and is decoded.
  r.add("GET", "/bg/{name}", with(s, handleBGImage));
  r.add("GET", "/api/app", with(s, handleApp));
  r.add("GET", "/api/bg", with(s, handleBGList));
  // Router::paceOf reads this mark before the handler runs.
  r.add("POST", "/api/pickdir", with(s, handlePickDir), kMayBlock);
  r.add("POST", "/api/openpath", with(s, handleOpenPath));
  // Login goes straight to the access service rather than through a ServiceHandler.
  r.add("POST", "/api/login", [&s](const Request& req) { return s.access.login(req); });
  r.add("POST", "/api/shutdown", with(s, handleShutdown));
  r.add("PUT", "/api/config", with(s, handleSetConfig));
  r.add("GET", "/api/cores", with(s, handleCores));
  r.add("GET", "/api/mcversions", with(s, handleMCVersions), kMayBlock);
  r.add("GET", "/api/builds", with(s, handleBuilds), kMayBlock);
  r.add("GET", "/api/javas", with(s, handleJavas));
  r.add("POST", "/api/javas/scan", with(s, handleJavaScan), kMayBlock);
  r.add("POST", "/api/javas/add", with(s, handleJavaAdd), kMayBlock);
  r.add("GET", "/api/tasks/{id}", with(s, handleTask));
  r.add("GET", "/api/instances", with(s, handleInstances));
  // This shares its path with the GET above, so each method finds its own route. A PUT there
  // answers 405 listing GET, HEAD and POST.
  r.add("POST", "/api/instances", with(s, handleCreateInstance), kAllAs400);
  r.add("PUT", "/api/instances/{name}/settings", with(s, handleInstanceSettings), kAllAs400);
  r.add("DELETE", "/api/instances/{name}", with(s, handleDeleteInstance), kAllAs400);
  r.add("GET", "/api/instances/{name}/properties", with(s, handleGetProperties));
  // Property reads and writes keep the default ByKind rule, unlike the instance actions around
  // them.
  r.add("PUT", "/api/instances/{name}/properties", with(s, handlePutProperties));
  r.add("POST", "/api/instances/{name}/start", with(s, handleStart), kAllAs400);
  r.add("POST", "/api/instances/{name}/stop", with(s, handleStop), kAllAs400);
  r.add("POST", "/api/instances/{name}/kill", with(s, handleKill), kAllAs400);
  r.add("POST", "/api/instances/{name}/command", with(s, handleCommand), kAllAs400);
  r.add("POST", "/api/instances/{name}/opendir", with(s, handleOpenDir), kAllAs400);
  r.add("GET", "/api/instances/{name}/console", with(s, handleConsole));
  r.add("GET", "/api/instances/{name}/stats", with(s, handleInstanceStats));
  r.add("GET", "/api/stats", with(s, handleStats));
  // No two patterns here have the same length and literal count while fitting the same path, so
  // the order of adding never decides a match.
  return r;
}

}  // namespace web
