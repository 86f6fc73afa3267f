// The application routes against the real program.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <thread>

#include "base/json.h"
#include "harness.h"

using namespace testing_support;

namespace {

// Each reads one field of the JSON envelope in an answer's body.
Json data(const httplib::Result& res) { return Json::parse(res->body)["data"]; }
std::string error(const httplib::Result& res) { return Json::parse(res->body)["error"]; }

// Sends body as the new settings to /api/config, with the session token.
httplib::Result put(Running& k, const std::string& body) {
  return k.client().Put("/api/config", k.tokenHeader(), body, "application/json");
}

}  // namespace

TEST(AppRoutes, AppDescribesMachineAndHidesThePasswordHash) {
  // The argument seeds config.json; with a password hash stored, lanSet is expected true, yet the
  // hash must appear nowhere in the answer.
  Running k(R"({"source":"mirror","accessPasswordHash":"abc","backupKeep":3})");
  ASSERT_TRUE(k.program->ok());
  auto res = k.client().Get("/api/app", k.tokenHeader());
  ASSERT_EQ(res->status, 200);
  EXPECT_EQ(res->body.find("accessPasswordHash"), std::string::npos);
  const Json d = data(res);
  EXPECT_EQ(d["version"], "2.6.0");
  EXPECT_EQ(d["port"], k.program->port());
  EXPECT_EQ(d["base"], k.dir.path());
  EXPECT_EQ(d["serversRoot"], k.dir.file("servers"));
  EXPECT_EQ(d["backupsRoot"], k.dir.file("backups"));
  EXPECT_EQ(d["lanSet"], true);
  EXPECT_EQ(d["local"], true);
  EXPECT_EQ(d["autoStart"], false);
  EXPECT_GT(d["ramMb"].get<long long>(), 0);
  EXPECT_TRUE(d["ips"].is_null() || d["ips"].is_array());
  // The config record drops the hash and adds updateRepo with its default, which config.json never
  // held.
  EXPECT_EQ(d["config"], Json::parse(R"({"source":"mirror","updateRepo":"kestrelix/kestrelix","backupKeep":3})"));
  // The record keeps config.json's key order.
  EXPECT_LT(res->body.find("\"source\""), res->body.find("\"updateRepo\""));
}

TEST(AppRoutes, SettingsSurviveARestartAndRefusalsChangeNothingOnDisk) {
  Running k;
  ASSERT_TRUE(k.program->ok());
  // backupKeep 5000 comes back clamped to 1000, and autoStart true writes a desktop entry under
  // the sandbox's xdg/autostart.
  auto res = put(k, R"({"backupKeep":5000,"webhookUrl":"http://hook.local/a?b=1&c=2","autoStart":true})");
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(data(res)["backupKeep"], 1000);
  EXPECT_TRUE(std::filesystem::exists(k.dir.file("xdg/autostart/kestrelix.desktop")));
  // Kept to prove further down that none of the refused requests rewrote config.json.
  const std::string saved = k.dir.read("config.json");

  // Turning on LAN access while no password is set is refused.
  res = put(k, R"({"backupKeep":7,"listenLan":true})");
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(error(res), "开启局域网访问前请先设置访问密码");
  EXPECT_EQ(put(k, "{nope")->status, 400);
  // Each body carries a valid backupKeep, so only the named field can be the reason: a CR/LF in
  // webhookUrl, a NUL in serversDir, and an updateRepo that is not owner/name.
  const struct {
    const char *body, *error;
  } refusals[] = {
      {R"({"backupKeep":7,"webhookUrl":"http://hook.local/a\r\nX-Injected: 1"})", "\"webhookUrl\" 不能包含控制字符"},
      {R"({"backupKeep":7,"serversDir":"servers\u0000x"})", "\"serversDir\" 不能包含控制字符"},
      {R"({"backupKeep":7,"updateRepo":"../kestrelix"})", "更新仓库需为 owner/name 形式"},
  };
  for (const auto& r : refusals) {
    res = put(k, r.body);
    EXPECT_EQ(res->status, 400) << r.body;
    EXPECT_EQ(error(res), r.error) << r.body;
  }
  EXPECT_EQ(k.dir.read("config.json"), saved);

  // The program must exit 0 on SIGTERM; start then relaunches it over the same directory, so what
  // comes back was read from disk.
  k.program->signal(SIGTERM);
  ASSERT_EQ(k.program->waitExit(), 0);
  k.start();
  ASSERT_TRUE(k.program->ok());
  const Json d = data(k.client().Get("/api/app", k.tokenHeader()));
  EXPECT_EQ(d["config"]["backupKeep"], 1000);
  EXPECT_EQ(d["config"]["webhookUrl"], "http://hook.local/a?b=1&c=2");
  EXPECT_EQ(d["autoStart"], true);

  // A password given together with listenLan satisfies the rule, and autoStart false removes the
  // desktop entry again.
  res = put(k, R"({"autoStart":false,"lanPassword":"secret","listenLan":true})");
  ASSERT_EQ(res->status, 200);
  EXPECT_EQ(data(res)["listenLan"], true);
  EXPECT_EQ(res->body.find("accessPasswordHash"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(k.dir.file("xdg/autostart/kestrelix.desktop")));
}

TEST(AppRoutes, ShutdownAnswersThenQuits) {
  Running k;
  ASSERT_TRUE(k.program->ok());
  auto res = k.client().Post("/api/shutdown", k.tokenHeader(), "", "application/json");
  ASSERT_EQ(res->status, 200);
  EXPECT_EQ(data(res), "ok");
  EXPECT_EQ(k.program->waitExit(), 0);
}

TEST(AppRoutes, LocalFolderOperations) {
  Running k;
  ASSERT_TRUE(k.program->ok());
  auto cli = k.client();
  // A missing path and, below, an existing regular file get the same error: only a directory is
  // accepted.
  auto res = cli.Post("/api/openpath", k.tokenHeader(), R"({"path":"  /definitely/not/here "})", "application/json");
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(error(res), "目录不存在");
  res = cli.Post("/api/openpath", k.tokenHeader(), R"({"path":")" + k.dir.file("config.json") + R"("})", "application/json");
  EXPECT_EQ(error(res), "目录不存在");
  // No desktop to show a dialog on: the failure is reported, not a hang.
  res = cli.Post("/api/pickdir", k.tokenHeader(), "", "application/json");
  EXPECT_EQ(res->status, 500);
  // rfind from position 0 only matches at the start, so this checks a prefix.
  EXPECT_EQ(error(res).rfind("打开文件夹对话框失败: ", 0), 0u);
}

TEST(AppRoutes, BackgroundPictures) {
  Running k;
  ASSERT_TRUE(k.program->ok());
  auto cli = k.client();
  // Without pictures the list is empty, not absent.
  EXPECT_EQ(data(cli.Get("/api/bg", k.tokenHeader()))["images"], Json::array());

  k.dir.write("bg/Photo.JPG", "0123456789");
  k.dir.write("bg/b.png", "png");
  k.dir.write("bg/notes.txt", "x");
  // A directory and a symlink with image names probe what listing and serving accept.
  std::filesystem::create_directories(k.dir.file("bg/dir.png"));
  std::filesystem::create_symlink(k.dir.file("config.json"), k.dir.file("bg/escape.png"));
  k.dir.write("config.json", R"({"source":"auto"})");
  // Image names count case-insensitively, the directory and the text file are left out and the
  // symlink is listed; sorting is bytewise, so "Photo.JPG" precedes "b.png".
  EXPECT_EQ(data(cli.Get("/api/bg", k.tokenHeader()))["images"], Json::parse(R"(["Photo.JPG","b.png","escape.png"])"));

  auto pic = cli.Get("/bg/Photo.JPG");  // pictures need no token
  ASSERT_EQ(pic->status, 200);
  EXPECT_EQ(pic->body, "0123456789");
  EXPECT_EQ(pic->get_header_value("Content-Type"), "image/jpeg");
  EXPECT_EQ(pic->get_header_value("Cache-Control"), "max-age=3600");

  // The range is inclusive: bytes 2 to 4 of "0123456789" are "234".
  auto part = cli.Get("/bg/Photo.JPG", {{"Range", "bytes=2-4"}});
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "234");
  // Sending back the Last-Modified value unchanged must give 304.
  auto again = cli.Get("/bg/Photo.JPG", {{"If-Modified-Since", pic->get_header_value("Last-Modified")}});
  EXPECT_EQ(again->status, 304);
  // HEAD answers like GET but carries no body.
  auto head = cli.Head("/bg/b.png");
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());

  // Encoded traversals, non-image names, the directory, the symlink and a missing file all get the
  // same plain 404, so the symlink is listed but never served.
  for (const char* path : {"/bg/..%2f..%2fconfig.json", "/bg/config.json", "/bg/notes.txt", "/bg/dir.png",
                           "/bg/escape.png", "/bg/missing.png", "/bg/..%2fconfig.png"}) {
    auto res = cli.Get(path);
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_EQ(res->body, "404 page not found\n") << path;
  }
}
