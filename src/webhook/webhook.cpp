/*
 * Delivers bus events to a webhook: post makes one JSON POST under a 15-second limit and succeeds
 * only on a 2xx status, while NewSubscriber builds a handler that reads the address, encodes the
 * event once and calls post up to three times.
 */
#include "webhook/webhook.h"

#include "dl/http_client.h"

namespace webhook {
namespace {
constexpr std::chrono::seconds kPostLimit{15};
}  // namespace

bool post(dl::HTTPClient& client, const Context& ctx, const std::string& url, const std::string& body) {
  dl::HTTPRequest req;
  req.method = "POST";
  req.url = url;
  req.headers = {{"Content-Type", "application/json"}};
  req.body = body;
  req.timeout = kPostLimit;
  dl::ResponseHandler handler;
  int status = 0;
  handler.onResponse = [&status](int s, int64_t) {
    status = s;
    return false;
  };
  auto r = client.send(ctx, req, handler);
  return r && status >= 200 && status <= 299;
}

events::Handler NewSubscriber(dl::HTTPClient& client, Options options) {
  return [&client, options = std::move(options)](const events::Event& e) {
    const std::string url = options.url ? options.url() : "";
    if (url.empty()) return;
    const std::string body = events::EncodeEvent(e);
    for (int attempt = 0; attempt < 3; ++attempt) {
      // Attempt 1 waits retryWaits[0] and attempt 2 retryWaits[1]; when sleepFor returns false the
      // event is dropped with no further try.
      if (attempt > 0 && !options.ctx.sleepFor(options.retryWaits[attempt - 1])) return;
      if (post(client, options.ctx, url, body)) return;
    }
  };
}

}  // namespace webhook
