#pragma once
// How a server starts: one command line built from its settings, used by
// the program itself and written into run.bat (and, where there is a POSIX
// shell, run.sh) so the user can start the server without the program.
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "inst/settings.h"
#include "mcsrc/catalogue.h"
#include "platform/paths.h"
#include "tasks/task.h"

namespace inst {

// The arguments after the java program: heap sizes, UTF-8 file encoding,
// the extra options in order, then "-jar <file> nogui" for "jar:" targets or
// "@<path> nogui" for "args:" targets, the path written with `separator`.
std::vector<std::string> launchArgs(const Settings& s, char separator = platform::kPathSeparator);

// Writes user_jvm_args.txt for "args:" targets (failures ignored), run.bat
// and, where there is a POSIX shell, run.sh. A java path, extra option or
// name that a batch file cannot quote (a double quote, line break or other
// control character) is refused before anything is written. In run.bat each
// argument is quoted so that java's Windows C runtime reads it back as it
// is: a run of backslashes at its end is doubled.
Result<void> writeRunBat(const std::string& dir, const Settings& s);

// For the batch `title` command: % ^ & | < > ( ) escaped.
std::string batEscapeTitle(std::string_view text);

// Whether `text` can stand inside a double-quoted batch argument.
bool batQuotable(std::string_view text);

// Mojang's log4j mitigation for versions before 1.18.1: the lookup switch
// for all of them, and for those before 1.17 the logging configuration,
// downloaded into `dir`. Changes s.extraJvm only; the caller saves. A failed
// download is logged to the task, not returned.
Result<void> applyLog4jMitigation(const mcsrc::Catalogue& cat, const Context& ctx, tasks::Task& task,
                                  const std::string& dir, Settings& s);

}  // namespace inst
