#include "platform/process.h"

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/process_stats.h"
#include "platform/process_system.h"
#include "platform/win/text.h"

// After windows.h, which it needs.
#include <psapi.h>

namespace platform {
namespace {

using win::OwnedHandle;

// Windows' analogue of a process group: every child is started in a job
// object of its own that kills all its processes when its last handle
// closes. Only this program holds that handle, so the child and whatever
// it started end with us however we end, and killing the job reaches
// grandchildren even after the child itself has left.
OwnedHandle makeKillOnCloseJob() {
  OwnedHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return {};
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) return {};
  return job;
}

// One argument in the quoting that the C runtime's command-line parser
// undoes: backslashes are literal except before a double quote.
std::wstring quoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');  // they precede the closing quote
  quoted.push_back(L'"');
  return quoted;
}

std::wstring commandLine(const std::wstring& path, const std::vector<std::string>& args) {
  std::wstring line = quoteArgument(path);
  for (const auto& a : args) line += L" " + quoteArgument(win::wide(a));
  return line;
}

// A bare name is searched where Windows itself looks (the program's own
// folder, the system folders, PATH) with ".exe" added when it has no
// extension; a path is taken as it is.
std::optional<std::wstring> findProgram(const std::string& program) {
  const std::wstring name = win::wide(program);
  if (program.find_first_of("\\/") != std::string::npos) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(name, ec)) return name;
    if (std::filesystem::is_regular_file(name + L".exe", ec)) return name + L".exe";
    return std::nullopt;
  }
  wchar_t found[MAX_PATH * 4];
  const DWORD n = SearchPathW(nullptr, name.c_str(), L".exe", static_cast<DWORD>(std::size(found)), found, nullptr);
  if (n == 0 || n >= std::size(found)) return std::nullopt;
  return std::wstring(found, n);
}

// The block CreateProcessW takes: NAME=value entries, each ended by a zero,
// and one more zero at the end.
std::wstring environmentBlock(const std::vector<std::string>& env) {
  std::wstring block;
  for (const auto& e : env) {
    block += win::wide(e);
    block.push_back(L'\0');
  }
  if (block.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// The three standard handles a child receives.
struct ChildHandles {
  HANDLE input, output, errors;
};

// Inheritable handles exist only between being marked and the end of
// CreateProcessW; one start at a time keeps another start's handles out of
// this child on systems that ignore the handle list.
std::mutex startMu;

struct Started {
  OwnedHandle process;
  OwnedHandle job;
  std::string error;
};

Started startProcess(const std::wstring& path, const std::vector<std::string>& args, const std::wstring& workDir,
                     const std::wstring& envBlock, ChildHandles handles, bool detached) {
  Started started;
  if (!detached) {
    started.job = makeKillOnCloseJob();
    if (!started.job.valid()) return {{}, {}, "无法创建作业对象: " + win::errorText(GetLastError())};
  }
  std::wstring cmd = commandLine(path, args);

  // Only the three standard handles are inherited, nothing else of ours
  // (the listening socket, the data-directory lock).
  HANDLE inherit[3] = {handles.input, handles.output, handles.errors};
  const DWORD inheritCount = handles.errors == handles.output ? 2 : 3;
  SIZE_T attrSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  std::vector<unsigned char> attrBuf(attrSize);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
  InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize);
  UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit, inheritCount * sizeof(HANDLE),
                            nullptr, nullptr);

  STARTUPINFOEXW si = {};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = handles.input;
  si.StartupInfo.hStdOutput = handles.output;
  si.StartupInfo.hStdError = handles.errors;
  si.lpAttributeList = attrs;

  // Suspended until it is in its job, so nothing it starts can escape it.
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED |
                      (detached ? DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP : CREATE_NO_WINDOW);
  PROCESS_INFORMATION pi = {};
  BOOL ok;
  DWORD err = 0;
  {
    std::lock_guard lock(startMu);
    for (HANDLE h : inherit) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    ok = CreateProcessW(path.c_str(), cmd.data(), nullptr, nullptr, TRUE, flags,
                        const_cast<wchar_t*>(envBlock.c_str()), workDir.empty() ? nullptr : workDir.c_str(),
                        &si.StartupInfo, &pi);
    if (!ok) err = GetLastError();
    for (HANDLE h : inherit) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  }
  DeleteProcThreadAttributeList(attrs);
  if (!ok && err == ERROR_DIRECTORY && !workDir.empty())
    return {{}, {}, "进入工作目录 " + win::narrow(workDir) + " 失败: " + win::errorText(err)};
  if (!ok) return {{}, {}, "启动 " + win::narrow(path) + " 失败: " + win::errorText(err)};
  OwnedHandle thread(pi.hThread);
  started.process = OwnedHandle(pi.hProcess);
  if (!detached && !AssignProcessToJobObject(started.job.get(), pi.hProcess)) {
    err = GetLastError();
    TerminateProcess(pi.hProcess, 1);
    return {{}, {}, "无法把进程放入作业对象: " + win::errorText(err)};
  }
  ResumeThread(thread.get());
  return started;
}

OwnedHandle openNull(DWORD access) {
  return OwnedHandle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
}

struct Pipe {
  OwnedHandle read, write;
};

std::optional<Pipe> makePipe() {
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, nullptr, 0)) return std::nullopt;
  return Pipe{OwnedHandle(r), OwnedHandle(w)};
}

// A child's standard input whose writing end allows overlapped writes, so
// a write can give up when the child does not read. Anonymous pipes cannot
// do that; a named pipe of our own, connected at once, can.
std::optional<Pipe> makeInputPipe() {
  for (int attempt = 0; attempt < 8; ++attempt) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const std::wstring name = L"\\\\.\\pipe\\kestrelix-input-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(now.QuadPart) + L"-" + std::to_wstring(attempt);
    OwnedHandle w(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 64 << 10, 64 << 10, 0,
                                   nullptr));
    if (!w.valid()) {
      if (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_PIPE_BUSY) continue;  // the name is taken
      return std::nullopt;
    }
    OwnedHandle r(CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!r.valid()) return std::nullopt;
    return Pipe{std::move(r), std::move(w)};
  }
  return std::nullopt;
}

}  // namespace

// A process ended by kill() or the time limit exits with code 1.
std::string ExitStatus::text() const { return "exit status " + std::to_string(code); }

struct Child::Impl {
  OwnedHandle process;
  OwnedHandle job;
  std::mutex inputMu;    // serialises writes to input
  OwnedHandle input;     // guarded by inputMu
  OwnedHandle output;
  ChildWatch watch;

  void awaitExit() {
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    ExitStatus ended;
    ended.code = static_cast<int>(code);
    std::lock_guard lock(watch.mu);
    watch.finish(ended);
  }
};

Child::Child(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Child::~Child() {
  leaveJob(*this);
  kill();
  impl_->watch.join();
}

int Child::pid() const { return static_cast<int>(GetProcessId(impl_->process.get())); }

Result<void> Child::writeInput(std::string_view data, std::chrono::milliseconds limit) {
  std::lock_guard lock(impl_->inputMu);
  if (!impl_->input.valid()) return Error{"标准输入已关闭"};
  const HANDLE input = impl_->input.get();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  OwnedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done.valid()) return Error{"写入标准输入失败: " + win::errorText(GetLastError())};
  while (!data.empty()) {
    OVERLAPPED op = {};
    op.hEvent = done.get();
    ResetEvent(done.get());
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 20));
    DWORD written = 0;
    if (!WriteFile(input, data.data(), piece, nullptr, &op) && GetLastError() != ERROR_IO_PENDING)
      return Error{"写入标准输入失败: " + win::errorText(GetLastError())};
    DWORD wait = INFINITE;
    if (limit.count() > 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      wait = static_cast<DWORD>(std::max<int64_t>(0, left.count()));
    }
    if (WaitForSingleObject(done.get(), wait) == WAIT_TIMEOUT) {
      // The child has not read what came before: give up, keeping what went through.
      CancelIoEx(input, &op);
      GetOverlappedResult(input, &op, &written, TRUE);
      return conflict("程序没有读取输入，写入超时");
    }
    if (!GetOverlappedResult(input, &op, &written, TRUE))
      return Error{"写入标准输入失败: " + win::errorText(GetLastError())};
    data.remove_prefix(written);
  }
  return Ok();
}

void Child::closeInput() {
  std::lock_guard lock(impl_->inputMu);
  impl_->input.reset();
}

Result<size_t> Child::readOutput(char* buf, size_t cap) {
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<size_t>(cap, 1u << 20));
  if (ReadFile(impl_->output.get(), buf, want, &got, nullptr)) return static_cast<size_t>(got);
  const DWORD err = GetLastError();
  if (err == ERROR_BROKEN_PIPE) return size_t{0};  // every writer has closed it
  return Error{"读取输出失败: " + win::errorText(err)};
}

void Child::kill() { TerminateJobObject(impl_->job.get(), 1); }

ExitStatus Child::wait() { return impl_->watch.wait(); }

std::optional<ExitStatus> Child::waitFor(std::chrono::milliseconds limit) { return impl_->watch.waitFor(limit); }

bool Child::exited() const { return impl_->watch.hasExited(); }

Result<std::unique_ptr<Child>> spawn(const SpawnSpec& spec) {
  auto path = findProgram(spec.program);
  if (!path) return Error{"找不到可执行文件 \"" + spec.program + "\""};
  auto in = makeInputPipe();
  auto out = makePipe();
  if (!in || !out) return Error{"pipe: " + win::errorText(GetLastError())};
  OwnedHandle discard;
  if (spec.discardErrors) discard = openNull(GENERIC_WRITE);
  const HANDLE errors = spec.discardErrors ? discard.get() : out->write.get();

  Started started = startProcess(*path, spec.args, win::wide(spec.workDir),
                                 environmentBlock(spec.env ? *spec.env : environment()),
                                 {in->read.get(), out->write.get(), errors}, false);
  if (!started.process.valid()) return Error{started.error};

  auto impl = std::make_unique<Child::Impl>();
  impl->process = std::move(started.process);
  impl->job = std::move(started.job);
  impl->input = std::move(in->write);
  impl->output = std::move(out->read);
  Child::Impl* raw = impl.get();
  raw->watch.waiter = std::thread([raw] { raw->awaitExit(); });
  if (spec.timeLimit.count() > 0)
    raw->watch.limitTime(spec.timeLimit, [job = raw->job.get()] { TerminateJobObject(job, 1); });
  return std::unique_ptr<Child>(new Child(std::move(impl)));
}

Result<void> startDetached(const std::string& program, const std::vector<std::string>& args) {
  auto path = findProgram(program);
  if (!path) return Error{"找不到可执行文件 \"" + program + "\""};
  OwnedHandle in = openNull(GENERIC_READ), out = openNull(GENERIC_WRITE);
  Started started =
      startProcess(*path, args, L"", environmentBlock(environment()), {in.get(), out.get(), out.get()}, true);
  if (!started.process.valid()) return Error{started.error};
  return Ok();
}

std::vector<std::string> environment() {
  std::vector<std::string> env;
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return env;
  for (const wchar_t* e = block; *e; e += wcslen(e) + 1)
    if (*e != L'=') env.push_back(win::narrow(e));  // "=C:=C:\…" entries are the shell's, not variables
  FreeEnvironmentStringsW(block);
  return env;
}

// The C runtime's _wputenv also sets the variable in the process's own
// environment block, which children inherit. "NAME=" removes it: Windows
// has no empty variables.
void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
  _wputenv(win::wide(name + "=" + value.value_or("")).c_str());
  if (name == "TZ") _tzset();  // the runtime reads TZ only once otherwise
}

// The job holds the child and everything it started: its accounting counts
// the CPU time of all of them, ended ones included; memory is the sum of
// the working sets of those alive now.
std::vector<std::optional<TreeUsage>> treeUsage(const std::vector<const Child*>& children) {
  std::vector<std::optional<TreeUsage>> out(children.size());
  for (size_t i = 0; i < children.size(); ++i) {
    HANDLE job = children[i]->impl_->job.get();
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, nullptr))
      continue;
    TreeUsage usage;
    // Both totals count 100-nanosecond units.
    usage.cpu = std::chrono::nanoseconds(
        (accounting.TotalUserTime.QuadPart + accounting.TotalKernelTime.QuadPart) * 100);
    constexpr DWORD kMaxIds = 256;
    struct {
      JOBOBJECT_BASIC_PROCESS_ID_LIST list;
      ULONG_PTR more[kMaxIds - 1];
    } ids = {};
    if (QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) {
      for (DWORD k = 0; k < ids.list.NumberOfProcessIdsInList; ++k) {
        OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE,
                                        static_cast<DWORD>(ids.list.ProcessIdList[k])));
        PROCESS_MEMORY_COUNTERS counters = {};
        if (process.valid() && K32GetProcessMemoryInfo(process.get(), &counters, sizeof counters))
          usage.residentBytes += counters.WorkingSetSize;
      }
    }
    out[i] = usage;
  }
  return out;
}

}  // namespace platform
