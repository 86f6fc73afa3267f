/*
 * writeFileAtomic writes path + ".tmp" through a synced write, then renames it over `path`; if the
 * rename fails the temporary file is deleted. readFile returns the whole file read as bytes.
 */
#include "base/atomic_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files.h"

Result<void> writeFileAtomic(const std::string& path, std::string_view content, unsigned mode) {
  const std::string temp = path + ".tmp";
  if (auto r = platform::writeFileSynced(temp, content, mode); !r) return r;
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return Error{"写入 " + path + " 失败: " + ec.message()};
  }
  return Ok();
}

Result<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"无法读取 " + path};
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return Error{"读取 " + path + " 失败"};
  return buf.str();
}
