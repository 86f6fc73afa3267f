#pragma once
// A small in-process publish/subscribe bus. Publishers never wait: each
// subscriber has a queue of 256 events and a worker of its own that calls it
// with the events in order; a slow subscriber only fills its own queue, and
// when it is full the oldest queued event gives way to the new one.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace events {

inline constexpr const char* kInstanceStart = "instance.start";
inline constexpr const char* kInstanceStop = "instance.stop";
inline constexpr const char* kInstanceCrash = "instance.crash";
inline constexpr const char* kPlayerJoin = "player.join";
inline constexpr const char* kPlayerLeave = "player.leave";
inline constexpr const char* kBackupDone = "backup.done";
inline constexpr const char* kTunnelUp = "tunnel.up";
inline constexpr const char* kTunnelDown = "tunnel.down";

using Data = std::map<std::string, std::string>;  // keys in alphabetical order

struct Event {
  std::string type;
  std::chrono::system_clock::time_point time;
  std::shared_ptr<const Data> data;  // shared by every subscriber, never changed
};

// {"type":…,"time":…,"data":{…}}: the time in RFC 3339 with the local
// offset and up to nine fractional digits, the data keys sorted, and < > &
// written as \u003c \u003e \u0026.
std::string EncodeEvent(const Event& e);

using Handler = std::function<void(const Event&)>;

class Bus {
 public:
  static constexpr size_t kQueueSize = 256;

  Bus();
  // Stops the workers (after their current call); queued events are lost.
  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // Adds a subscriber and starts its worker. There is no unsubscribe.
  void Subscribe(Handler fn);
  // Stamps the time and offers the event to every subscriber; never waits.
  void Publish(std::string type, Data data);

 private:
  struct Subscriber;
  mutable std::shared_mutex mu_;
  std::vector<std::shared_ptr<Subscriber>> subs_;  // guarded by mu_; only ever added to
};

}  // namespace events
