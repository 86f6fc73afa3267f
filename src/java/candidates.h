#pragma once
// Which places offered as a Java are worth probing.
#include <optional>
#include <string>
#include <vector>

namespace java {

// The launcher that `path` names: the path cleaned, with bin/java(.exe)
// appended when it is a folder; nullopt when its file name is not the
// launcher's (`windowed` also takes the windowed launcher where there is
// one). The file itself need not exist.
std::optional<std::string> launcherOf(const std::string& path, bool windowed);

// Whether `path` exists and is not a folder.
bool isExistingFile(const std::string& path);

// The launchers that `offered` names and that exist as files, each file
// once (spellings of one file: see platform::fileIdentity), in the order
// first offered. Launchers inside `runtimesDir` are left out: the program's
// own runtimes are listed apart.
std::vector<std::string> acceptCandidates(const std::vector<std::string>& offered, const std::string& runtimesDir);

}  // namespace java
