#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <queue>
#include <mutex>
#include <thread>

#include "platform/process_system.h"

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

extern char** environ;

namespace platform {
namespace {

// ---- the spawner thread -----------------------------------------------------

// Everything the forked child needs, prepared beforehand: between fork and
// exec only async-signal-safe calls are allowed.
struct Prepared {
  std::string path;
  std::vector<std::string> argvStore, envStore;
  std::vector<char*> argv, envp;
  std::string workDir;
  int stdinRead = -1, outWrite = -1;
  int errWrite = -1;  // standard error; the output pipe unless errors are discarded
  // Outlives this program: a session of its own, no death signal, and not
  // our child (an intermediate process forks it and exits at once), so
  // nobody here has to reap it.
  bool detached = false;
  long maxFd = 1024;
};

struct Started {
  int pid = -1;  // -1 when the start failed; 0 for a detached start, which leaves no child of ours
  std::string error;
};

// A child-side failure before exec: which step, and errno.
struct ChildFailure {
  int step;
  int err;
};
enum Step { kStepChdir = 1, kStepExec = 2, kStepFork = 3 };

void writeFailure(int fd, int step) {
  ChildFailure f{step, errno};
  [[maybe_unused]] ssize_t n = write(fd, &f, sizeof f);
}

[[noreturn]] void childAfterFork(const Prepared& p, pid_t parent, int errFd) {
  if (p.detached) {
    // The intermediate: its child is handed to the system's reaper when it
    // exits here, and the failure pipe stays open in that child until exec.
    // _Fork, unlike fork, is async-signal-safe: it runs no atfork handlers.
    const pid_t grandchild = _Fork();
    if (grandchild < 0) {
      writeFailure(errFd, kStepFork);
      _exit(127);
    }
    if (grandchild > 0) _exit(0);
    setsid();
  } else {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the parent died before prctl took effect
  }

  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);  // an ignored signal would stay ignored across exec

  dup2(p.stdinRead, 0);
  dup2(p.outWrite, 1);
  dup2(p.errWrite, 2);
  // Nothing else of ours may leak into the child; the failure pipe closes on exec.
  if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
    for (long fd = 3; fd < p.maxFd; ++fd) fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);

  if (!p.workDir.empty() && chdir(p.workDir.c_str()) != 0) {
    writeFailure(errFd, kStepChdir);
    _exit(127);
  }
  execve(p.path.c_str(), p.argv.data(), p.envp.data());
  writeFailure(errFd, kStepExec);
  _exit(127);
}

Started forkAndExec(const Prepared& p) {
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) return {-1, std::string("pipe: ") + std::strerror(errno)};
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    const int err = errno;
    close(errPipe[0]);
    close(errPipe[1]);
    return {-1, std::string("fork: ") + std::strerror(err)};
  }
  if (pid == 0) childAfterFork(p, parent, errPipe[1]);

  if (!p.detached) setpgid(pid, pid);  // also here, so the group exists before anyone kills it
  close(errPipe[1]);
  ChildFailure failure{};
  ssize_t n;
  do {
    n = read(errPipe[0], &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  close(errPipe[0]);
  const bool failed = n == static_cast<ssize_t>(sizeof failure);
  // A detached start's intermediate has exited by now, or is about to.
  if (failed || p.detached) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (failed) {
    if (failure.step == kStepChdir)
      return {-1, "进入工作目录 " + p.workDir + " 失败: " + std::strerror(failure.err)};
    if (failure.step == kStepFork) return {-1, std::string("fork: ") + std::strerror(failure.err)};
    return {-1, "启动 " + p.path + " 失败: " + std::strerror(failure.err)};
  }
  return {p.detached ? 0 : pid, ""};
}

// Forks every child from one thread. Linux sends a child's death signal
// when the thread that forked it ends, not the process, so this thread must
// live exactly as long as the process: it is never stopped or joined, and it
// ends with the process, which is also when the children must die. Its only
// state is the queue below, in an object that is never destroyed.
class Spawner {
 public:
  Spawner() {
    std::thread([this] { loop(); }).detach();
  }

  Started start(const Prepared& p) {
    std::packaged_task<Started()> task([&p] { return forkAndExec(p); });
    auto result = task.get_future();
    {
      std::lock_guard lock(mu_);
      queue_.push(&task);
    }
    cv_.notify_one();
    return result.get();
  }

 private:
  // Never returns (see above).
  void loop() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;) {
      std::packaged_task<Started()>* task;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [this] { return !queue_.empty(); });
        task = queue_.front();
        queue_.pop();
      }
      (*task)();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::queue<std::packaged_task<Started()>*> queue_;  // guarded by mu_
};

Spawner& spawner() {
  static Spawner* s = new Spawner();  // never destroyed: its thread may not end before the process
  return *s;
}

// ---- helpers ----------------------------------------------------------------

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> lookPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + program;
    if (isExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

std::string signalName(int sig) {
  const char* d = sigdescr_np(sig);
  if (!d) return "signal " + std::to_string(sig);
  std::string s = d;
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

ExitStatus decode(int raw) {
  ExitStatus st;
  if (WIFEXITED(raw)) {
    st.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    st.signal = WTERMSIG(raw);
    st.coreDumped = WCOREDUMP(raw);
  }
  return st;
}

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

std::string ExitStatus::text() const {
  if (signal == 0) return "exit status " + std::to_string(code);
  std::string t = "signal: " + signalName(signal);
  if (coreDumped) t += " (core dumped)";
  return t;
}

struct Child::Impl {
  Impl(int p, int in, int out) : pid(p), inFd(in), outFd(out) {}

  const int pid;  // also the process group's id
  std::mutex inputMu;  // serialises writes to inFd
  int inFd;            // guarded by inputMu
  const int outFd;
  ChildWatch watch;

  void reap() {
    // Wait without reaping first: while the child is a zombie its pid (and
    // group id) cannot be re-used, so a kill under the watch's lock never
    // hits a stranger.
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    int raw = 0;
    std::lock_guard lock(watch.mu);
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    watch.finish(decode(raw));
  }
};

Child::Child(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Child::~Child() {
  leaveJob(*this);
  kill();
  impl_->watch.join();
  {
    std::lock_guard lock(impl_->inputMu);
    closeFd(impl_->inFd);
  }
  int out = impl_->outFd;
  closeFd(out);
}

int Child::pid() const { return impl_->pid; }

Result<void> Child::writeInput(std::string_view data, std::chrono::milliseconds limit) {
  std::lock_guard lock(impl_->inputMu);
  if (impl_->inFd < 0) return Error{"标准输入已关闭"};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!data.empty()) {
    const ssize_t n = write(impl_->inFd, data.data(), data.size());
    if (n >= 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return Error{std::string("写入标准输入失败: ") + std::strerror(errno)};
    // The pipe is full: the child has not read what came before.
    int wait = -1;
    if (limit.count() > 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return conflict("程序没有读取输入，写入超时");
      wait = static_cast<int>(left.count());
    }
    pollfd room{impl_->inFd, POLLOUT, 0};
    if (poll(&room, 1, wait) < 0 && errno != EINTR)
      return Error{std::string("写入标准输入失败: ") + std::strerror(errno)};
  }
  return Ok();
}

void Child::closeInput() {
  std::lock_guard lock(impl_->inputMu);
  closeFd(impl_->inFd);
}

Result<size_t> Child::readOutput(char* buf, size_t cap) {
  for (;;) {
    const ssize_t n = read(impl_->outFd, buf, cap);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return Error{std::string("读取输出失败: ") + std::strerror(errno)};
  }
}

void Child::kill() {
  // Once the child is reaped its group may live on in processes it started.
  // The kernel hands the group's number to no new process while any of them
  // lives; with none left, only a new group leader that drew the same number
  // after a full cycle of process ids could be hit.
  std::lock_guard lock(impl_->watch.mu);
  ::kill(-impl_->pid, SIGKILL);
}

ExitStatus Child::wait() { return impl_->watch.wait(); }

std::optional<ExitStatus> Child::waitFor(std::chrono::milliseconds limit) { return impl_->watch.waitFor(limit); }

bool Child::exited() const { return impl_->watch.hasExited(); }

namespace {

// The command line and environment for the child, ready before the fork.
Result<Prepared> prepare(const std::string& program, const std::vector<std::string>& args,
                         std::vector<std::string> env, std::string workDir) {
  auto path = lookPath(program);
  if (!path) return Error{"找不到可执行文件 \"" + program + "\""};
  Prepared p;
  p.path = *path;
  p.argvStore.push_back(program);
  p.argvStore.insert(p.argvStore.end(), args.begin(), args.end());
  p.envStore = std::move(env);
  p.workDir = std::move(workDir);
  p.maxFd = sysconf(_SC_OPEN_MAX);
  if (p.maxFd <= 0 || p.maxFd > 65536) p.maxFd = 65536;
  return p;
}

// Pointers into the stores, taken once the Prepared no longer moves.
void pointArgv(Prepared& p) {
  for (auto& a : p.argvStore) p.argv.push_back(a.data());
  p.argv.push_back(nullptr);
  for (auto& e : p.envStore) p.envp.push_back(e.data());
  p.envp.push_back(nullptr);
}

int openNull(int flags) { return open("/dev/null", flags | O_CLOEXEC); }

}  // namespace

Result<std::unique_ptr<Child>> spawn(const SpawnSpec& spec) {
  auto prepared = prepare(spec.program, spec.args, spec.env ? *spec.env : environment(), spec.workDir);
  if (!prepared) return prepared.error();
  Prepared& p = *prepared;
  pointArgv(p);

  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return Error{std::string("pipe: ") + std::strerror(errno)};
  if (pipe2(out, O_CLOEXEC) != 0) {
    const int err = errno;
    close(in[0]);
    close(in[1]);
    return Error{std::string("pipe: ") + std::strerror(err)};
  }
  p.stdinRead = in[0];
  p.outWrite = out[1];
  p.errWrite = spec.discardErrors ? openNull(O_WRONLY) : out[1];

  const Started started = spawner().start(p);
  close(in[0]);
  close(out[1]);
  if (spec.discardErrors && p.errWrite >= 0) close(p.errWrite);
  if (started.pid < 0) {
    close(in[1]);
    close(out[0]);
    return Error{started.error};
  }
  // Our end never blocks: a write waits for room in poll(), within its deadline.
  fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
  auto impl = std::make_unique<Child::Impl>(started.pid, in[1], out[0]);
  Child::Impl* raw = impl.get();
  raw->watch.waiter = std::thread([raw] { raw->reap(); });
  // Not reaped yet when it fires (the child has not exited), so the group is still ours.
  if (spec.timeLimit.count() > 0) raw->watch.limitTime(spec.timeLimit, [pid = raw->pid] { ::kill(-pid, SIGKILL); });
  return std::unique_ptr<Child>(new Child(std::move(impl)));
}

Result<void> startDetached(const std::string& program, const std::vector<std::string>& args) {
  auto prepared = prepare(program, args, environment(), "");
  if (!prepared) return prepared.error();
  Prepared& p = *prepared;
  pointArgv(p);
  p.detached = true;
  p.stdinRead = openNull(O_RDONLY);
  p.outWrite = p.errWrite = openNull(O_WRONLY);
  const Started started = spawner().start(p);
  close(p.stdinRead);
  close(p.outWrite);
  if (started.pid < 0) return Error{started.error};
  return Ok();
}

std::vector<std::string> environment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
  if (name == "TZ") tzset();  // localtime_r reads TZ only once otherwise
}

}  // namespace platform
