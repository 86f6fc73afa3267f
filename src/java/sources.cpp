/*
 * Turns the runtime sources' documents into plain values for the provisioner: link names scraped
 * from the TUNA listing, the digest from a checksum file, Adoptium packages, the one Mojang
 * runtime to use, and a runtime's folders, files and links. Each parser reads the whole document
 * through one mcsrc::Decoder and checks d.ok() only at the end, so a wrong-typed value anywhere
 * turns the result into a single upstream error that carries the decoder's first message, and
 * anything pushed before that is discarded.
 */
#include "java/sources.h"

#include <regex>

#include "java/version.h"
#include "mcsrc/decode.h"
#include "platform/java_install.h"

namespace java {
namespace {

// Backslash-escapes regex metacharacters so the platform's archive extension matches literally in
// the listing pattern, e.g. ".zip" becomes "\.zip".
std::string regexLiteral(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// True only for exactly `length` characters, all hexadecimal digits in either case.
bool isHexDigest(std::string_view text, size_t length) {
  return text.size() == length &&
         text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

Error malformed(const mcsrc::Decoder& d) { return upstream(d.error().message); }

}  // namespace

std::vector<std::string> tunaArchiveNames(const std::string& listing) {
  // Compiled once, on the first call. Only an href that starts with OpenJDK, contains "jre" and
  // ends in the extension right before its closing quote matches, and group 1 holds the name
  // without the quotes.
  static const std::regex pattern("href=\"(OpenJDK[^\"]*jre[^\"]*" +
                                  regexLiteral(platform::kRuntimeArchiveExtension) + ")\"");
  std::vector<std::string> names;
  for (std::sregex_iterator it(listing.begin(), listing.end(), pattern), end; it != end; ++it)
    names.push_back((*it)[1].str());
  return names;
}

std::optional<std::string> checksumOf(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const size_t start = text.find_first_not_of(kSpace);
  if (start == std::string_view::npos) return std::nullopt;
  // When the word runs to the end of the text, find_first_of gives npos and substr clamps the
  // length, so a file holding nothing but the digest still reads.
  const std::string_view word = text.substr(start, text.find_first_of(kSpace, start) - start);
  if (!isHexDigest(word, 64)) return std::nullopt;
  return std::string(word);
}

Result<std::vector<AdoptiumPackage>> parseAdoptiumPackages(const Json& doc) {
  mcsrc::Decoder d;
  std::vector<AdoptiumPackage> packages;
  // An absent or null "assets" reads as an empty array, giving an empty list rather than an error.
  for (const Json& asset : d.asArray(doc, "assets")) {
    // Missing levels read as empty objects, so the package's fields come out as empty strings,
    // which firstArchive then skips for want of a link.
    const Json& package = d.object(d.object(d.asObject(asset, "asset"), "binary"), "package");
    packages.push_back({d.str(package, "link"), d.str(package, "checksum"), d.str(package, "name")});
  }
  if (!d.ok()) return malformed(d);
  return packages;
}

std::optional<AdoptiumPackage> firstArchive(const std::vector<AdoptiumPackage>& packages) {
  // Packages are tried in document order.
  for (const auto& package : packages)
    if (!package.link.empty() && package.name.ends_with(platform::kRuntimeArchiveExtension)) return package;
  return std::nullopt;
}

Result<MojangRuntime> chooseMojangRuntime(const Json& index, int major) {
  mcsrc::Decoder d;
  const Json& platforms = d.asObject(index, "index");
  // Checked up front, because d.object on a missing platform would silently yield an empty object
  // and the call would end in a misleading "no runtime" error.
  if (!d.has(platforms, platform::kMojangRuntimePlatform))
    return upstream(std::string("Mojang 运行时清单缺少 ") + platform::kMojangRuntimePlatform);
  std::optional<MojangRuntime> chosen;
  for (const auto& [component, entries] : d.object(platforms, platform::kMojangRuntimePlatform).items()) {
    for (const Json& item : d.asArray(entries, "component")) {
      const Json& entry = d.asObject(item, "runtime");
      MojangRuntime runtime{d.str(d.object(entry, "version"), "name"), d.str(d.object(entry, "manifest"), "url")};
      // An unreadable version name gives major 0, so it is skipped for any real major.
      if (runtimeMajor(runtime.version) != major) continue;
      // The comparison is on text, not numbers: "17.0.9" beats "17.0.15" because '9' > '1'.
      if (!chosen || runtime.version > chosen->version) chosen = std::move(runtime);
    }
  }
  if (!d.ok()) return malformed(d);
  if (!chosen) return upstream("Mojang 未提供 Java " + std::to_string(major) + " 运行时");
  return *chosen;
}

Result<RuntimeManifest> parseRuntimeManifest(const Json& doc) {
  mcsrc::Decoder d;
  RuntimeManifest manifest;
  for (const auto& [name, item] : d.object(d.asObject(doc, "manifest"), "files").items()) {
    const Json& entry = d.asObject(item, "file");
    const std::string type = d.str(entry, "type");
    // Paths the archives helper rejects are dropped, as is "." (the runtime root itself).
    const auto path = archives::relativeName(name);
    if (!path || *path == ".") continue;
    if (type == "directory") {
      manifest.folders.push_back(*path);
    } else if (type == "file") {
      const Json& raw = d.object(d.object(entry, "downloads"), "raw");
      RuntimeFile file{*path, d.str(raw, "url"), d.str(raw, "sha1"), d.integer(raw, "size"),
                       d.boolean(entry, "executable")};
      // A file entry without a download URL is left out. Types other than directory, file and link
      // fall through and are ignored.
      if (!file.url.empty()) manifest.files.push_back(std::move(file));
    } else if (type == "link") {
      manifest.links.push_back({*path, d.str(entry, "target")});
    }
  }
  if (!d.ok()) return malformed(d);
  return manifest;
}

}  // namespace java
