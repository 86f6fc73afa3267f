/*
 * Unpacks a zip, tar or gzip-compressed tar with libarchive into a staging folder beside the
 * target, then moves the finished tree into place. unpack reads the file through Source's
 * callbacks and passes each header to Extraction::add, which refuses bad names, writes folders and
 * files at once and only records symbolic links. Extraction::finish drops a single shared top
 * folder, checks the recorded links together, creates them and swaps the result in for the target.
 * ExtractInto owns the staging folder: it wipes it before starting and removes it afterwards,
 * whatever the outcome.
 */
#include "archives/extract.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "archives/tree.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/utf8_path.h"

namespace archives {
namespace {
namespace fs = std::filesystem;

// One megabyte, used both for reading the archive file and for copying each entry's data out.
constexpr size_t kBlockSize = 1 << 20;

Error illegalPath(const std::string& name) { return Error{"zip 内含非法路径: " + name}; }

Error fileError(const std::string& what, const std::string& path, int err) {
  return Error{what + " " + path + " 失败: " + std::generic_category().message(err)};
}

Error readError(struct archive* reader) {
  const char* text = archive_error_string(reader);
  return Error{std::string("读取压缩包失败: ") + (text ? text : "未知错误")};
}

// The archive file as libarchive reads it: through a stream opened from
// our UTF-8 path, with seeking for the zip directory at the end.
struct Source {
  std::ifstream in;
  std::vector<char> block = std::vector<char>(kBlockSize);

  // A short final read sets eof and fail, not bad, so it still returns the bytes it got; a return
  // of 0 is end of input for libarchive.
  static la_ssize_t read(struct archive* reader, void* data, const void** block) {
    auto* self = static_cast<Source*>(data);
    self->in.read(self->block.data(), static_cast<std::streamsize>(self->block.size()));
    if (self->in.bad()) {
      archive_set_error(reader, EIO, "read error");
      return -1;
    }
    *block = self->block.data();
    return static_cast<la_ssize_t>(self->in.gcount());
  }

  static la_int64_t seek(struct archive*, void* data, la_int64_t offset, int whence) {
    auto* self = static_cast<Source*>(data);
    // Clearing first matters: a read that reached end of file leaves eof and fail set, and seekg
    // would then do nothing.
    self->in.clear();
    self->in.seekg(offset, whence == SEEK_SET ? std::ios::beg : whence == SEEK_CUR ? std::ios::cur : std::ios::end);
    return self->in ? static_cast<la_int64_t>(self->in.tellg()) : ARCHIVE_FATAL;
  }
};

using Reader = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

// The reader keeps a pointer to `source`, so `source` must outlive it; unpack declares it first,
// so it is destroyed last.
Result<Reader> openArchive(const std::string& path, Source& source) {
  source.in.open(platform::pathFromUtf8(path), std::ios::binary);
  if (!source.in) return Error{"打开 zip 失败: " + path + ": " + std::generic_category().message(errno)};
  Reader reader(archive_read_new(), archive_read_free);
  // Only these three archive kinds are recognised; anything else fails in archive_read_open1.
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_zip(reader.get());
  archive_read_set_read_callback(reader.get(), Source::read);
  archive_read_set_seek_callback(reader.get(), Source::seek);
  archive_read_set_callback_data(reader.get(), &source);
  if (archive_read_open1(reader.get()) != ARCHIVE_OK) return wrap("打开 zip 失败", readError(reader.get()));
  return reader;
}

// Prefers the UTF-8 form, falls back to the raw bytes, and gives "" when both are null.
std::string utf8Or(const char* utf8, const char* raw) { return utf8 ? utf8 : raw ? raw : ""; }

// One extraction into a fresh staging folder. Files and folders are written
// as they come; links wait until the end, so nothing is ever written
// through one.
class Extraction {
 public:
  explicit Extraction(std::string staging) : staging_(std::move(staging)), buffer_(kBlockSize) {}

  // The name is cleaned before use, so "a/./b" and "a\b" both become "a/b"; the root entry "."
  // writes nothing. The top component of "mod/lib/x.jar" is "mod"; for a plain "readme.txt", find
  // gives npos and the whole name is recorded.
  Result<void> add(struct archive* reader, struct archive_entry* entry) {
    const std::string name = utf8Or(archive_entry_pathname_utf8(entry), archive_entry_pathname(entry));
    const auto rel = relativeName(name);
    if (!rel || archive_entry_hardlink(entry)) return illegalPath(name);
    if (*rel == ".") return Ok();
    tops_.insert(rel->substr(0, rel->find('/')));
    const std::string dest = platform::joinPath(staging_, *rel);
    switch (archive_entry_filetype(entry)) {
      case AE_IFDIR:
        return makeFolder(dest);
      case AE_IFREG:
        // Any execute bit counts: 0755 & 0111 is nonzero, 0644 & 0111 is zero.
        return writeFile(reader, dest, (archive_entry_perm(entry) & 0111) != 0);
      case AE_IFLNK:
        // links_ and linkNames_ grow together, so one index finds both a link and its entry name.
        links_.push_back({*rel, utf8Or(archive_entry_symlink_utf8(entry), archive_entry_symlink(entry))});
        linkNames_.push_back(name);
        return Ok();
      // Devices, pipes and the like are skipped; their data is never read here.
      default:
        return Ok();
    }
  }

  // The links, then the finished tree in the place of `target`.
  Result<void> finish(const std::string& target) {
    // With a shared top "mod", a link at "mod/lib/x" becomes "lib/x" relative to the new root. A
    // link outside that folder has no place under the new root and is refused.
    std::string root = staging_;
    if (auto top = commonTop()) {
      root = platform::joinPath(staging_, *top);
      for (size_t i = 0; i < links_.size(); ++i) {
        if (!links_[i].path.starts_with(*top + "/")) return illegalPath(linkNames_[i]);
        links_[i].path.erase(0, top->size() + 1);
      }
    }
    // Checking after the rewrite measures escape against the folder that becomes the target, not
    // against the staging folder.
    if (auto escaping = escapingLinks(links_); !escaping.empty()) return illegalPath(linkNames_[escaping.front()]);
    if (auto made = createLinks(root, links_); !made) return made;
    // Leftovers in the staging folder, such as an empty one after a top was lifted out, are
    // removed by ExtractInto.
    return platform::replaceDirectory(root, target);
  }

 private:
  // The one folder every entry sits under, when there is one.
  std::optional<std::string> commonTop() const {
    // Several top names, or none at all for an empty archive, mean the staging folder itself is
    // the root.
    if (tops_.size() != 1) return std::nullopt;
    std::error_code ec;
    const std::string& top = *tops_.begin();
    // symlink_status keeps a single top-level file from counting as a folder; links are not made
    // yet, so none can be followed here.
    if (!fs::is_directory(fs::symlink_status(platform::pathFromUtf8(platform::joinPath(staging_, top)), ec))) return std::nullopt;
    return top;
  }

  static Result<void> makeFolder(const std::string& path) {
    std::error_code ec;
    fs::create_directories(platform::pathFromUtf8(path), ec);
    if (ec) return Error{"创建目录 " + path + " 失败: " + ec.message()};
    return Ok();
  }

  // The parent is made first because archives may list a file without listing its folders.
  Result<void> writeFile(struct archive* reader, const std::string& dest, bool executable) {
    if (auto folder = makeFolder(utf8Parent(dest)); !folder) return folder;
    std::FILE* out = platform::openForWriting(dest);
    if (!out) return fileError("写入", dest, errno);
    Result<void> copied = copyData(reader, out, dest);
    // A close failure is reported only if the copy succeeded, so the first error is the one
    // returned.
    if (std::fclose(out) != 0 && copied) copied = fileError("写入", dest, errno);
    if (!copied || !executable) return copied;
    std::error_code ec;
    // All three execute bits are added to the mode the file was created with, whichever of them
    // the archive set.
    fs::permissions(platform::pathFromUtf8(dest), fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    if (ec) return Error{"设置 " + dest + " 权限失败: " + ec.message()};
    return Ok();
  }

  Result<void> copyData(struct archive* reader, std::FILE* out, const std::string& dest) {
    for (;;) {
      // Reads the current entry until archive_read_data returns 0; a negative count is a read
      // error and a short fwrite a write error.
      const la_ssize_t n = archive_read_data(reader, buffer_.data(), buffer_.size());
      if (n == 0) return Ok();
      if (n < 0) return readError(reader);
      if (std::fwrite(buffer_.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n))
        return fileError("写入", dest, errno);
    }
  }

  static std::string utf8Parent(const std::string& path) {
    return platform::utf8FromPath(platform::pathFromUtf8(path).parent_path());
  }

  const std::string staging_;
  std::vector<char> buffer_;
  std::set<std::string> tops_;  // the first element of every entry's name
  std::vector<Link> links_;
  std::vector<std::string> linkNames_;  // each link's entry name, for the refusal
};

Result<void> unpack(const std::string& archivePath, const std::string& staging, const std::string& target) {
  Source source;
  auto reader = openArchive(archivePath, source);
  if (!reader) return reader.error();
  Extraction extraction(staging);
  for (;;) {
    struct archive_entry* entry = nullptr;
    // Statuses below ARCHIVE_WARN are failures; a warning still yields a usable entry and
    // extraction continues.
    const int status = archive_read_next_header(reader->get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return readError(reader->get());
    if (auto added = extraction.add(reader->get(), entry); !added) return added;
  }
  return extraction.finish(target);
}

}  // namespace

Result<void> ExtractInto(const std::string& archivePath, const std::string& target) {
  // For a target "servers/a" the staging folder is "servers/a.unpacking". Deleting it first clears
  // whatever an interrupted earlier run left there.
  const std::string staging = target + ".unpacking";
  const fs::path stagingPath = platform::pathFromUtf8(staging);
  std::error_code ec;
  fs::remove_all(stagingPath, ec);
  fs::create_directories(stagingPath, ec);
  Result<void> done = ec ? Error{"创建目录 " + staging + " 失败: " + ec.message()} : unpack(archivePath, staging, target);
  // Runs on success and failure alike; a missing folder is no error here.
  fs::remove_all(stagingPath, ec);
  return done;
}

}  // namespace archives
