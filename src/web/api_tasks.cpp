#include "web/api_tasks.h"

#include "tasks/task.h"
#include "web/envelope.h"

namespace web {

void handleTask(Services& s, const httplib::Request&, httplib::Response& res, const PathParams& params) {
  auto task = s.tasks ? s.tasks->Get(params.get("id")) : nullptr;
  if (!task) return writeErr(res, 404, "任务不存在");
  noCache(res);
  writeOrderedJSON(res, task->Snapshot().toJSON());
}

}  // namespace web
