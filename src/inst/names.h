#pragma once
// The rules an instance name follows. A name becomes part of paths (backups,
// the run script's title), so the same rules apply to a name read from disk.
#include <string_view>

#include "base/result.h"

namespace inst {

// On the trimmed name, first failure wins (BadRequest):
//   empty or over 40 characters, a character of \/:*?"<>|, a control
//   character, ".", ".." or a trailing "." or blank.
Result<void> validateName(std::string_view name);

}  // namespace inst
