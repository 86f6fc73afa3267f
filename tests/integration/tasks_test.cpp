// Task polling against the real program.
#include <gtest/gtest.h>

#include "base/json.h"
#include "harness.h"

using namespace testing_support;

// An id that was never issued gives 404, and the whole body is compared, so the envelope may carry
// no other fields.
TEST(Tasks, UnknownTaskIsNotFound) {
  Running k;
  ASSERT_TRUE(k.program->ok());
  auto res = k.client().Get("/api/tasks/t999", k.tokenHeader());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(Json::parse(res->body), Json::parse(R"({"error":"任务不存在","ok":false})"));
}
