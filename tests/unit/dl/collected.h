/*
 * Records what one dl::HTTPClient exchange delivered: handler() returns callbacks that store the
 * status and append each body chunk, both returning true, and get() builds a request with only its
 * URL set.
 */
#pragma once
// What an exchange of dl::HTTPClient delivered.
#include <cstdint>
#include <string>
#include <string_view>

#include "dl/http_client.h"

namespace testing_support {

struct Collected {
  int status = 0;
  std::string body;
  // The callbacks capture this, so the Collected object must outlive every use of the handler it
  // returns.
  dl::ResponseHandler handler() {
    dl::ResponseHandler h;
    h.onResponse = [this](int s, int64_t) {
      status = s;
      return true;
    };
    h.onData = [this](std::string_view chunk) {
      body.append(chunk);
      return true;
    };
    return h;
  }
};

inline dl::HTTPRequest get(const std::string& url) {
  dl::HTTPRequest r;
  r.url = url;
  return r;
}

}  // namespace testing_support
