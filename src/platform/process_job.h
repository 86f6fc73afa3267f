#pragma once
// For the implementations of process.h only: a destroyed Child leaves the
// job before it is killed and reaped, so killJob never reaches a dead one.
#include "platform/process.h"

namespace platform {

void leaveJob(Child& child);

}  // namespace platform
