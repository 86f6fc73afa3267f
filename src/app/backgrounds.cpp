/*
 * Resolves background picture names to files in one folder. PictureType maps a name's last
 * extension, matched case-insensitively, to a content type. List keeps the non-directory entries
 * whose names get a type. Find turns a requested name into a canonical regular file whose parent
 * is exactly the canonical folder. Both re-read the directory on every call and share only the
 * stored folder path.
 */
#include "app/backgrounds.h"

#include <algorithm>
#include <filesystem>

#include "platform/utf8_path.h"

namespace app {
namespace {

namespace fs = std::filesystem;

std::string lowerASCII(std::string text) {
  // Passing each byte through unsigned char keeps the bytes of multi-byte UTF-8 names from
  // reaching std::tolower as negative values.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The last element of a path written with either separator.
std::string_view lastElement(std::string_view name) {
  // Example: "a\\b/c.png" gives "c.png". A trailing separator, as in "dir/", gives "", which has
  // no dot, so PictureType returns "".
  const size_t sep = name.find_last_of("/\\");
  return sep == std::string_view::npos ? name : name.substr(sep + 1);
}

std::chrono::sys_seconds modifiedAt(const fs::path& file) {
  std::error_code ec;
  const auto written = fs::last_write_time(file, ec);
  // A failed stat gives the default time point instead of an error, so the picture is still
  // served.
  if (ec) return {};
  return std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(written));
}

}  // namespace

std::string PictureType(std::string_view name) {
  const std::string_view element = lastElement(name);
  // Only the last extension counts: "x.tar.PNG" gives ".PNG", then ".png", then image/png. A bare
  // ".png" also gets a type.
  const size_t dot = element.rfind('.');
  if (dot == std::string_view::npos) return "";
  const std::string ext = lowerASCII(std::string(element.substr(dot)));
  static const std::pair<const char*, const char*> kTypes[] = {
      {".png", "image/png"},  {".jpg", "image/jpeg"},  {".jpeg", "image/jpeg"}, {".webp", "image/webp"},
      {".gif", "image/gif"},  {".avif", "image/avif"}, {".bmp", "image/bmp"}};
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return "";
}

std::vector<std::string> Backgrounds::List() const {
  std::vector<std::string> names;
  std::error_code ec;
  // increment(ec) reports errors without throwing. The loop ends at the first error, so a missing
  // folder yields an empty list.
  for (fs::directory_iterator it(platform::pathFromUtf8(dir_), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeErr;
    // is_directory follows links, so links to directories are skipped. A failed type query reads
    // as false, and such an entry is kept when its name has a type.
    if (it->is_directory(typeErr)) continue;
    std::string name = platform::utf8FromPath(it->path().filename());
    if (!PictureType(name).empty()) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<Picture> Backgrounds::Find(std::string_view name) const {
  // Only the last element is used, so "../../x.png" is looked up as "x.png" inside the folder.
  const std::string element(lastElement(name));
  const std::string type = PictureType(element);
  if (type.empty() || element == "." || element == "..") return std::nullopt;
  std::error_code ec;
  // Canonicalising the folder too lets the parent comparison below match when dir_ holds links or
  // "." parts.
  const fs::path dir = fs::canonical(platform::pathFromUtf8(dir_), ec);
  if (ec) return std::nullopt;
  // canonical resolves links and fails for a missing file. A link leading out of the folder
  // resolves to another parent and is refused.
  const fs::path file = fs::canonical(dir / platform::pathFromUtf8(element), ec);
  // is_regular_file excludes a directory whose name looks like a picture, such as "album.png".
  if (ec || file.parent_path() != dir || !fs::is_regular_file(file, ec)) return std::nullopt;
  return Picture{platform::utf8FromPath(file), type, modifiedAt(file)};
}

}  // namespace app
