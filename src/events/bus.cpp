/*
 * Delivers published events to subscribers through per-subscriber queues and threads. Publish
 * stamps the time, wraps the data in one shared map and copies the subscriber list under a shared
 * lock, then offers the event to each subscriber. Each worker waits on its own queue and calls its
 * handler outside the lock.
 */
#include "events/bus.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>

#include "base/json.h"
#include "platform/time_format.h"

namespace events {

std::string EncodeEvent(const Event& e) {
  OrderedJson j;
  j["type"] = e.type;
  j["time"] = platform::formatRFC3339Nano(e.time);
  OrderedJson data = OrderedJson::object();
  if (e.data)
    for (const auto& [k, v] : *e.data) data[k] = v;  // a std::map iterates in key order
  j["data"] = std::move(data);
  return encodeJSON(j);
}

struct Bus::Subscriber {
  explicit Subscriber(Handler f) : fn(std::move(f)) {}

  // Never waits for room: when the queue is full the oldest event goes.
  void offer(const Event& e) {
    {
      std::lock_guard lock(mu);
      // With 256 events queued, the front one is dropped before appending, so the queue never
      // exceeds kQueueSize.
      if (queue.size() >= kQueueSize) queue.pop_front();
      queue.push_back(e);
    }
    ready.notify_one();
  }

  void run(std::stop_token stop) {
    for (;;) {
      Event e;
      {
        std::unique_lock lock(mu);
        // The wait returns false only when a stop is requested while the queue is empty, which
        // ends the worker.
        if (!ready.wait(lock, stop, [this] { return !queue.empty(); })) return;
        e = std::move(queue.front());
        queue.pop_front();
      }
      // The handler runs unlocked, so offer() never waits on a slow handler.
      fn(e);
    }
  }

  Handler fn;
  std::mutex mu;
  std::condition_variable_any ready;
  std::deque<Event> queue;  // guarded by mu
  std::jthread worker;      // last: stops and joins before the rest goes
};

Bus::Bus() = default;

Bus::~Bus() {
  std::vector<std::shared_ptr<Subscriber>> subs;
  {
    std::unique_lock lock(mu_);
    subs.swap(subs_);
  }
  for (auto& s : subs) {
    s->worker.request_stop();
    s->worker.join();
  }
}

void Bus::Subscribe(Handler fn) {
  auto sub = std::make_shared<Subscriber>(std::move(fn));
  // The worker holds a raw pointer; the shared_ptr in subs_ keeps the Subscriber alive until the
  // destructor joins the thread.
  sub->worker = std::jthread([raw = sub.get()](std::stop_token stop) { raw->run(stop); });
  std::unique_lock lock(mu_);
  subs_.push_back(std::move(sub));
}

void Bus::Publish(std::string type, Data data) {
  Event e{std::move(type), std::chrono::system_clock::now(), std::make_shared<const Data>(std::move(data))};
  std::vector<std::shared_ptr<Subscriber>> subs;
  {
    std::shared_lock lock(mu_);
    subs = subs_;
  }
  for (auto& s : subs) s->offer(e);
}

}  // namespace events
