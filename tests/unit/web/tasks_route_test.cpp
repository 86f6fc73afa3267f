#include <gtest/gtest.h>

#include "tasks/task.h"
#include "web/routes.h"

namespace {

httplib::Response get(const web::Router& r, const std::string& path) {
  httplib::Request req;
  req.method = "GET";
  req.target = path;
  req.path = path;
  httplib::Response res;
  r.dispatch(req, res);
  return res;
}

TEST(TaskRoute, AnswersTheSnapshotOr404) {
  tasks::Manager manager;
  web::Services services;
  services.tasks = &manager;
  const web::Router router = web::buildRoutes(services);

  auto task = manager.New("导入整合包", {"下载"}).task;
  task->StartStep(0);
  auto found = get(router, "/api/tasks/t1");
  EXPECT_EQ(found.status, 200);
  EXPECT_EQ(found.body,
            R"({"data":{"id":"t1","title":"导入整合包","steps":[{"name":"下载","status":"running"}],"log":[],)"
            R"("label":"","done":0,"total":0,"ended":false},"ok":true})"
            "\n");

  auto missing = get(router, "/api/tasks/t999");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "{\"error\":\"任务不存在\",\"ok\":false}\n");
}

}  // namespace
