/*
 * Finds the request path among the embedded assets by exact equality, with "/" meaning
 * "/index.html". It answers that asset's bytes and type, or a 404, both marked no-cache.
 */
#include "web/static_files.h"

#include "web/assets.h"
#include "web/envelope.h"

namespace web {

Reply serveInterfaceFile(const Request& req) {
  const std::string path = req.path == "/" ? "/index.html" : req.path;
  for (const Asset& asset : embeddedAssets()) {
    if (asset.path == path) {
      Reply reply;
      reply.contentType = asset.contentType;
      reply.body = asset.bytes;
      return noCache(std::move(reply));
    }
  }
  return noCache(textReply(404, "404 page not found\n"));
}

}  // namespace web
