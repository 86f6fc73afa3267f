/*
 * Exercises tasks::Manager and the tasks it makes. Manager::New hands back a task with its
 * context, numbers tasks, and keeps them for Get. StartStep, ProgressFn, Logf, Finish and Fail
 * change the task. Snapshot is the only read path, and toJSON turns a snapshot into the wire form.
 * One test races a writer thread against snapshots to show each read sees a whole update.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tasks/task.h"

using tasks::Step;

namespace {

std::vector<std::string> statuses(const tasks::Snapshot& s) {
  std::vector<std::string> out;
  for (const auto& step : s.steps) out.push_back(step.status);
  return out;
}

TEST(TaskManager, NumbersTasksAndKeepsThemAfterTheyEnd) {
  tasks::Manager m;
  auto first = m.New("创建实例 a（paper 1.21）", {"准备"});
  // Ids count up per manager from t1, and a finished task keeps its id and stays findable.
  EXPECT_EQ(first.task->ID(), "t1");
  first.task->Finish("a");
  auto second = m.New("导入整合包", {});
  EXPECT_EQ(second.task->ID(), "t2");
  EXPECT_EQ(m.Get("t1"), first.task);
  EXPECT_EQ(m.Get("t2"), second.task);
  EXPECT_EQ(m.Get("t3"), nullptr);
  // Lookup is exact, so a different letter case finds nothing.
  EXPECT_EQ(m.Get("T1"), nullptr);
}

TEST(Task, ContextEndsWithTheTask) {
  tasks::Manager m;
  // New returns the task together with a context tied to its life.
  auto [task, ctx] = m.New("x", {});
  EXPECT_FALSE(ctx.done());
  task->Fail(Error{"boom"});
  EXPECT_TRUE(ctx.done());
}

TEST(Task, StartStepFinishesOnlyRunningStepsAndClearsProgress) {
  tasks::Manager m;
  auto task = m.New("x", {"a", "b", "c", "d"}).task;
  task->StartStep(1);
  // ProgressFn returns a callable taking done and total; its label and counts last only until the
  // next StartStep.
  task->ProgressFn("下载 server.jar")(10, 100);
  task->StartStep(3);
  auto s = task->Snapshot();
  // StartStep(3) marks only the running step 1 done; steps 0 and 2 were never started and stay
  // pending.
  EXPECT_EQ(statuses(s), (std::vector<std::string>{"pending", "done", "pending", "running"}));
  EXPECT_EQ(s.label, "");
  EXPECT_EQ(s.done, 0);
  EXPECT_EQ(s.total, 0);

  task->StartStep(4);  // past the end: finishes, starts nothing
  EXPECT_EQ(statuses(task->Snapshot()), (std::vector<std::string>{"pending", "done", "pending", "done"}));
}

TEST(Task, FinishAndFailSettleTheSteps) {
  tasks::Manager m;
  auto ok = m.New("x", {"a", "b", "c"}).task;
  ok->StartStep(0);
  // Finish marks every step done, including ones never started.
  ok->Finish("inst");
  auto s = ok->Snapshot();
  EXPECT_EQ(statuses(s), (std::vector<std::string>{"done", "done", "done"}));
  EXPECT_TRUE(s.ended);
  EXPECT_EQ(s.result, "inst");

  auto bad = m.New("x", {"a", "b", "c", "d"}).task;
  bad->StartStep(1);
  bad->StartStep(2);
  bad->Fail(Error{"下载失败"});
  s = bad->Snapshot();
  // Fail turns the running step 2 into an error; step 1 was settled by StartStep(2), and step 3
  // stays pending.
  EXPECT_EQ(statuses(s), (std::vector<std::string>{"pending", "done", "error", "pending"}));
  EXPECT_TRUE(s.ended);
  EXPECT_EQ(s.error, "下载失败");
  EXPECT_EQ(s.log.back(), "❌ 下载失败");
}

TEST(Task, LogKeepsTheLastFourHundredLinesPlusTheFailure) {
  tasks::Manager m;
  auto task = m.New("x", {}).task;
  for (int i = 1; i <= 450; ++i) task->Logf("line %d", i);
  auto s = task->Snapshot();
  ASSERT_EQ(s.log.size(), 400u);
  // Of 450 lines the last 400 are kept, so the first is 450 − 400 + 1 = 51.
  EXPECT_EQ(s.log.front(), "line 51");
  EXPECT_EQ(s.log.back(), "line 450");
  task->Fail(Error{"x"});
  // The failure line goes past the 400-line cap rather than pushing out an older line.
  EXPECT_EQ(task->Snapshot().log.size(), 401u);
}

TEST(Snapshot, JSONHasFixedKeysAndOmitsEmptyOptionalOnes) {
  tasks::Manager m;
  auto task = m.New("创建实例 a", {"准备", "下载"}).task;
  task->StartStep(0);
  task->LogFn()("开始 <x>");
  EXPECT_EQ(encodeJSON(task->Snapshot().toJSON()),
            R"({"id":"t1","title":"创建实例 a","steps":[{"name":"准备","status":"running"},)"
            R"({"name":"下载","status":"pending"}],"log":["开始 \u003cx\u003e"],"label":"","done":0,)"
            R"("total":0,"ended":false})");

  // An empty url is left out of its item, and an empty note is left out of the warning, as the
  // expected JSON shows.
  task->AddWarning("cf-unresolved", "未解析的模组", "", {{"a.jar", "https://x/a"}, {"b.jar", ""}});
  task->AddWarning("note-only", "t", "n", {});
  task->Finish("a");
  const OrderedJson j = task->Snapshot().toJSON();
  EXPECT_EQ(j["result"], "a");
  EXPECT_FALSE(j.contains("error"));
  EXPECT_EQ(encodeJSON(j["warnings"]),
            R"([{"kind":"cf-unresolved","title":"未解析的模组","items":[{"name":"a.jar","url":"https://x/a"},)"
            R"({"name":"b.jar"}]},{"kind":"note-only","title":"t","note":"n"}])");
}

// Readers never see a half-written task while the worker writes: each
// snapshot is the untouched task or the result of one whole progress call.
// The reader goes on for as long as the writer runs, however the two are
// scheduled, so there is always something to check.
TEST(Task, SnapshotsStayConsistentUnderConcurrentWrites) {
  tasks::Manager m;
  auto task = m.New("x", {"a", "b"}).task;
  auto progress = task->ProgressFn("下载 f");
  constexpr int64_t kWrites = 20000;
  std::atomic<bool> written{false};
  std::jthread writer([&] {
    for (int64_t i = 1; i <= kWrites; ++i) {
      progress(i, i * 2);
      if (i % 100 == 0) task->Logf("%lld", static_cast<long long>(i));
    }
    written = true;
  });
  int torn = 0;
  std::string firstTorn;
  do {
    const auto s = task->Snapshot();
    // A snapshot is whole only in the untouched state (0, 0, empty label) or when it matches one
    // whole progress(i, 2i) call under its label.
    const bool whole = s.done == 0 ? s.total == 0 && s.label.empty() : s.total == s.done * 2 && s.label == "下载 f";
    if (!whole && torn++ == 0)
      firstTorn = std::to_string(s.done) + "/" + std::to_string(s.total) + " \"" + s.label + "\"";
  } while (!written);
  EXPECT_EQ(torn, 0) << "first: " << firstTorn;
  const auto last = task->Snapshot();
  EXPECT_EQ(last.done, kWrites);
  // 20000 writes log every hundredth, giving 200 lines, well under the 400-line cap.
  EXPECT_EQ(last.log.size(), static_cast<size_t>(kWrites / 100));
}

}  // namespace
