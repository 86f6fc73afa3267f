#include "web/static_files.h"

#include "web/assets.h"
#include "web/envelope.h"

namespace web {

void serveInterfaceFile(const httplib::Request& req, httplib::Response& res, const PathParams&) {
  noCache(res);
  const std::string path = req.path == "/" ? "/index.html" : req.path;
  for (const Asset& asset : embeddedAssets()) {
    if (asset.path == path) {
      res.set_content(asset.bytes.data(), asset.bytes.size(), std::string(asset.contentType).c_str());
      return;
    }
  }
  res.status = 404;
  res.set_content("404 page not found\n", "text/plain; charset=utf-8");
}

}  // namespace web
