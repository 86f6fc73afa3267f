#pragma once
// Cancellation for long-running work: a context ends when it is cancelled,
// when its deadline passes, or when its parent ends. Copies share state.
#include <chrono>
#include <memory>
#include <optional>

#include "base/result.h"

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // Never ends by itself.
  static Context background();

  // A child that also ends after `limit`.
  Context withTimeout(Clock::duration limit) const;
  // A child that ends when cancel() is called on it (or on this context).
  Context withCancel() const;

  void cancel() const;
  bool done() const;
  // Why the context ended: "操作已取消" or "操作超时"; empty while running.
  std::optional<Error> err() const;

  // Sleeps for `d`; answers false (early) when the context ends meanwhile.
  bool sleepFor(Clock::duration d) const;

 private:
  struct State;
  explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};
