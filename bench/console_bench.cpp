// Console::Append, the path of every line a server prints: lines per second
// with no subscriber, with 10 subscribers that read whenever woken (a wake
// per burst, not per line), and with 10 that never read.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "procutil/console.h"

namespace {

void BM_ConsoleAppend(benchmark::State& state) {
  procutil::Console console;
  const int subscribers = static_cast<int>(state.range(0));
  const bool reading = state.range(1) != 0;
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  std::vector<procutil::Console::Subscription> subs;
  for (int i = 0; i < subscribers; ++i) {
    subs.push_back(console.Subscribe());
    if (reading)
      readers.emplace_back([&stop, reader = subs.back().reader] {
        std::vector<procutil::Console::Line> lines;
        while (!stop)
          if (reader->wait(std::chrono::milliseconds(5))) reader->read(lines);
      });
  }
  const std::string line = "[12:34:56] [Server thread/INFO]: Steve joined the game (a typical server line)";
  for (auto _ : state) console.Append(line);
  stop = true;
  for (auto& t : readers) t.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConsoleAppend)->ArgNames({"subscribers", "reading"})->Args({0, 0})->Args({10, 1})->Args({10, 0})->UseRealTime();

}  // namespace
