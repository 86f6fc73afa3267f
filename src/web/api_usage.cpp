#include "web/api_usage.h"

#include "web/envelope.h"

namespace web {
namespace {

int64_t unixMillis(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// CPU to a tenth of a percent: the interface shows no more, and the
// samples of five minutes stay small.
double tenths(double percent) { return static_cast<double>(static_cast<int64_t>(percent * 10 + 0.5)) / 10; }

}  // namespace

Reply handleInstanceStats(Services& s, const Request& req) {
  auto usage = s.instances.Usage(req.param("name"));
  if (!usage) return errorReply(usage.error());
  OrderedJson samples = OrderedJson::array();
  for (const auto& sample : usage->samples)
    samples.push_back(OrderedJson::array({unixMillis(sample.at), tenths(sample.cpuPercent), sample.residentBytes}));
  OrderedJson data;
  data["status"] = std::string(inst::wireName(usage->status));
  data["cpuPercent"] = usage->current ? OrderedJson(tenths(usage->current->cpuPercent)) : OrderedJson(nullptr);
  data["memBytes"] = usage->current ? OrderedJson(usage->current->residentBytes) : OrderedJson(nullptr);
  data["everyMs"] = usage->every.count();
  data["samples"] = std::move(samples);  // [unix ms, CPU %, resident bytes], oldest first
  data["online"] = usage->online;
  return noCache(okReply(data));
}

Reply handleStats(Services& s, const Request&) {
  OrderedJson list = OrderedJson::array();
  for (const auto& [name, sample] : s.instances.UsageNow())
    list.push_back(OrderedJson{{"name", name}, {"cpuPercent", tenths(sample.cpuPercent)}, {"memBytes", sample.residentBytes}});
  return noCache(okReply(list));
}

}  // namespace web
