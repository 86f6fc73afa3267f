#pragma once
// A console as Server-Sent Events: its buffered lines, then every new line,
// each as one "data:" message holding the line as a JSON string; a ": ping"
// comment every 15 s keeps proxies and the browser from giving up.
#include <chrono>
#include <memory>

#include "procutil/console.h"
#include "web/http.h"

namespace web {

inline constexpr std::chrono::seconds kConsolePingEvery{15};
// A server printing fast costs one write per this much time, not one per
// line; a line waits at most this long for company.
inline constexpr std::chrono::milliseconds kConsoleGather{3};

// The stream keeps the console alive for as long as it runs.
Reply consoleStream(std::shared_ptr<procutil::Console> console,
                    std::chrono::milliseconds pingEvery = kConsolePingEvery);

}  // namespace web
