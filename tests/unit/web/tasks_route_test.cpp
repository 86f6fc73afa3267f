/*
 * Creates a task with one step and starts that step. GET /api/tasks/t1 must then answer its
 * snapshot inside the ok envelope, and an unknown id must answer 404 with an error envelope.
 */
#include <gtest/gtest.h>

#include "fixtures/test_services.h"

namespace {

TEST(TaskRoute, AnswersTheSnapshotOr404) {
  testing_support::TestServices t;
  auto task = t.tasks.New("导入整合包", {"下载"}).task;
  task->StartStep(0);
  // The first task created gets the id t1.
  auto found = t.get("/api/tasks/t1");
  EXPECT_EQ(found.status, 200);
  EXPECT_EQ(found.body,
            R"({"data":{"id":"t1","title":"导入整合包","steps":[{"name":"下载","status":"running"}],"log":[],)"
            R"("label":"","done":0,"total":0,"ended":false},"ok":true})"
            "\n");

  auto missing = t.get("/api/tasks/t999");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "{\"error\":\"任务不存在\",\"ok\":false}\n");
}

}  // namespace
