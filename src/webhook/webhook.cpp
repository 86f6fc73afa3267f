#include "webhook/webhook.h"

#include <thread>

#include "app/config.h"
#include "dl/http_client.h"

namespace webhook {
namespace {
constexpr std::chrono::seconds kPostLimit{15};
}  // namespace

bool post(const std::string& url, const std::string& body) {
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
  auto r = dl::SharedClient().send(Context::background(), req, handler);
  return r && status >= 200 && status <= 299;
}

events::Handler NewSubscriber(Options options) {
  return [options = std::move(options)](const events::Event& e) {
    const std::string url = options.url ? options.url() : "";
    if (url.empty()) return;
    const std::string body = events::EncodeEvent(e);
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(options.retryWaits[attempt - 1]);
      if (post(url, body)) return;
    }
  };
}

void Subscribe() {
  Options options;
  options.url = [] { return app::GetConfig().webhookUrl; };
  events::Subscribe(NewSubscriber(std::move(options)));
}

}  // namespace webhook
