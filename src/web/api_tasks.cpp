/*
 * Looks up a task by id and returns its snapshot uncached; unknown ids answer NotFound.
 */
#include "web/api_tasks.h"

#include "web/envelope.h"

namespace web {

Reply handleTask(Services& s, const Request& req) {
  auto task = s.tasks.Get(req.param("id"));
  if (!task) return errorReply(notFound("任务不存在"));
  return noCache(okReply(task->Snapshot().toJSON()));
}

}  // namespace web
