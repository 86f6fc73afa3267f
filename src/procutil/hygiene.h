#pragma once
// What every child of the program shares: a clean environment, and the job
// that ends server and tunnel children together with the program.
#include <string>
#include <vector>

#include "platform/process.h"

namespace procutil {

// This program's environment without JAVA_TOOL_OPTIONS, _JAVA_OPTIONS,
// JAVA_OPTS, CLASSPATH, JAVA_HOME and JDK_JAVA_OPTIONS (names compared in
// upper case); every other entry kept, in order.
std::vector<std::string> CleanEnv();

// Makes the job; called once at start-up before any child is started.
void InitJob();
// Puts a started child into the job; does nothing without a job or child.
void AssignToJob(platform::Child* child);

}  // namespace procutil
