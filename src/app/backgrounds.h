#pragma once
// The user's own background pictures: picture files placed in the "bg"
// folder of the data directory. Only regular files directly inside it are
// ever served; nothing leads out of the folder.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct Picture {
  std::string path;
  std::string contentType;
  std::chrono::sys_seconds modified;
};

// The picture content type for a file name ("image/png", …), "" when the
// name is not a picture's.
std::string PictureType(std::string_view name);

class Backgrounds {
 public:
  explicit Backgrounds(std::string dir) : dir_(std::move(dir)) {}

  // The picture files' names, sorted; none when the folder is absent.
  std::vector<std::string> List() const;
  // The picture named by the last element of `name` (either separator);
  // nullopt for anything else, links leading out included.
  std::optional<Picture> Find(std::string_view name) const;

 private:
  const std::string dir_;
};

}  // namespace app
