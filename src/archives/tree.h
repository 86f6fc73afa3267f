#pragma once
// A tree of files written from outside data (an archive, a download
// manifest): names must stay below its root, and symbolic links are made
// last, after every file and folder, and only once the whole set is known
// to stay inside: a link checked on its own can still lead out through
// another one ("a" → ".", "a/b" → "../x").
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace archives {

// `name` below the root, "/"-separated and cleaned ("." for the root
// itself); backslashes count as separators. nullopt when it is absolute or
// climbs out.
std::optional<std::string> relativeName(std::string name);

struct Link {
  std::string path;    // below the tree's root, "/"-separated
  std::string target;  // as stored: relative to the link's folder
};

// The positions in `links` of those that, followed through the others the
// way the system would, lead outside the root, are absolute, or go round in
// circles. Everything else in the tree is taken to be plain files and
// folders.
std::vector<size_t> escapingLinks(const std::vector<Link>& links);

// Makes every link below `root`, creating missing parent folders and
// replacing whatever is already at a link's place.
Result<void> createLinks(const std::string& root, const std::vector<Link>& links);

}  // namespace archives
