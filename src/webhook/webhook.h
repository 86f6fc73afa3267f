#pragma once
// Posts every event of the bus as JSON to the configured webhook address.
// Delivery is best effort and silent: up to three attempts, then the event
// is dropped.
#include <array>
#include <chrono>
#include <functional>
#include <string>

#include "base/context.h"
#include "events/bus.h"

namespace dl {
class HTTPClient;
}

namespace webhook {

// One delivery attempt (15 s for the whole exchange): true when the
// receiver answered 200–299. The answer's body is not read.
bool post(dl::HTTPClient& client, const Context& ctx, const std::string& url, const std::string& body);

struct Options {
  // The address, read for every event; empty: deliver nothing.
  std::function<std::string()> url;
  // Ends delivery early (the program is quitting): no further attempt or wait.
  Context ctx = Context::background();
  // Waits before the second and the third attempt.
  std::array<std::chrono::milliseconds, 2> retryWaits{std::chrono::seconds(3), std::chrono::seconds(6)};
};

// The subscriber function: encode, then up to three attempts. `client`
// must outlive the bus the subscriber is added to.
events::Handler NewSubscriber(dl::HTTPClient& client, Options options);

}  // namespace webhook
