#pragma once
// The documents of the portable runtime sources, read strictly: the TUNA
// mirror's directory listing and checksum files, the Adoptium API's asset
// list, and Mojang's runtime index and per-runtime file manifests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archives/tree.h"
#include "base/json.h"
#include "base/result.h"

namespace java {

// The JRE archives for this system that a mirror listing links to, in
// listing order.
std::vector<std::string> tunaArchiveNames(const std::string& listing);

// The SHA-256 a ".sha256.txt" starts with; nullopt when its first word is
// not 64 hexadecimal digits.
std::optional<std::string> checksumOf(std::string_view text);

struct AdoptiumPackage {
  std::string link, checksum, name;
};

// Every entry's binary → package. A document of another shape is an error.
Result<std::vector<AdoptiumPackage>> parseAdoptiumPackages(const Json& doc);

// The first package with a link whose name is an archive for this system.
std::optional<AdoptiumPackage> firstArchive(const std::vector<AdoptiumPackage>& packages);

struct MojangRuntime {
  std::string version;      // the version name, e.g. 17.0.15
  std::string manifestURL;  // its file manifest
};

// Of every component in the index, for this system, the runtime whose
// version name has `major` and is the greatest (compared as text).
Result<MojangRuntime> chooseMojangRuntime(const Json& index, int major);

// One file of a runtime to download.
struct RuntimeFile {
  std::string path;  // below the runtime's root, "/"-separated
  std::string url, sha1;
  int64_t size = 0;
  bool executable = false;
};

struct RuntimeManifest {
  std::vector<std::string> folders;  // below the root
  std::vector<RuntimeFile> files;    // only those with a download
  std::vector<archives::Link> links;
};

// Entries whose path would lead outside the runtime are left out, as are
// entries of other types.
Result<RuntimeManifest> parseRuntimeManifest(const Json& doc);

}  // namespace java
