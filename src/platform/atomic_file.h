#pragma once
#include <string>
#include <string_view>

#include "base/result.h"

namespace platform {

// Replaces `path` with `content` so that readers see either the old or the
// new file, never a torn one: a temporary file in the same directory is
// written, flushed to disk and renamed over `path`. Writers of one path at
// the same time (threads or programs) each use a temporary file of their
// own, and the last rename wins. On failure `path` is unchanged, no
// temporary file is left, and the error is the first step's that failed.
Result<void> writeFileAtomic(const std::string& path, std::string_view content, unsigned mode = 0644);

// Removes from `dir` (not its subfolders) the temporary files of
// writeFileAtomic whose writer died before renaming them: files named as
// its temporaries whose process is gone and that are older than this
// program. The age keeps the files of a later program that was given the
// same process id, this program's own among them; a file of a program
// still running is never touched. For a folder this program saves into,
// before it saves there. Answers how many files were removed.
size_t removeAbandonedTemporaries(const std::string& dir);

// The whole file, or an error naming it (NotFound when there is no file).
Result<std::string> readFile(const std::string& path);

}  // namespace platform
