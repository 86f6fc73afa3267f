#pragma once
// The interface files embedded at build time (see cmake/embed_ui.cmake).
#include <span>
#include <string_view>

namespace web {

struct Asset {
  std::string_view path;  // "/index.html", "/app.js", …
  std::string_view contentType;
  std::string_view bytes;
};

std::span<const Asset> embeddedAssets();

}  // namespace web
