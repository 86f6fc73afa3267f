#pragma once
// Unpacking downloaded archives (.zip, .tar, .tar.gz) into a folder of ours.
// Archives come from outside, so nothing in one may write outside the
// target, and a failed extraction leaves no half-filled target behind.
#include <string>

#include "base/result.h"

namespace archives {

// Replaces `target` with the archive's content in one step: entries go to a
// fresh folder beside it, which takes the place of `target` only once every
// entry is written; after a failure `target` is as it was and the folder is
// gone.
//
// When all entries sit under one top folder, that folder's content becomes
// the target's. Files keep their executable bits; entry types other than
// files, folders and symbolic links are skipped.
//
// Refused, with "zip 内含非法路径: <entry name>": absolute names, names
// that climb out with "..", hard links, and symbolic links that are absolute
// or lead outside the target. An archive that cannot be opened is
// "打开 zip 失败: <reason>".
Result<void> ExtractInto(const std::string& archivePath, const std::string& target);

}  // namespace archives
