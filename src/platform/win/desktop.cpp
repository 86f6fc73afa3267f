/*
 * Hands targets to the Windows shell, sending web addresses to the default browser and anything
 * else to Explorer. It also shows a folder picker through the COM file dialog, and a fatal error
 * box. ComRef and ComApartment tie COM cleanup to scope, so every return path releases what it
 * got.
 */
#include "platform/desktop.h"

#include <windows.h>
#include <shellapi.h>
#include <shobjidl.h>

#include "platform/process.h"
#include "platform/win/text.h"

namespace platform {
namespace {

bool isWebAddress(const std::string& target) {
  // rfind with position 0 is a prefix test.
  return target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0;
}

// Releases a COM interface when it goes out of scope.
template <class T>
struct ComRef {
  T* p = nullptr;
  ~ComRef() {
    if (p) p->Release();
  }
};

// COM for the calling thread, for as long as it lives.
struct ComApartment {
  const bool ok = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  ~ComApartment() {
    if (ok) CoUninitialize();
  }
};

}  // namespace

// Web addresses go to the user's default browser; everything else is a
// folder for Explorer.
Result<void> openWithDesktop(const std::string& target) {
  if (!isWebAddress(target)) return startDetached("explorer.exe", {target});
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", win::wide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32.
  if (result <= 32) return Error{"无法打开浏览器: " + win::errorText(GetLastError())};
  return Ok();
}

Result<std::string> pickFolder() {
  // Declared before the ComRefs so it is destroyed after them, which releases the interfaces
  // before COM is uninitialized.
  ComApartment com;
  ComRef<IFileOpenDialog> dialog;
  if (!com.ok || FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_PPV_ARGS(&dialog.p))))
    return Error{"没有可用的文件夹对话框"};
  DWORD options = 0;
  dialog.p->GetOptions(&options);
  dialog.p->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  dialog.p->SetTitle(L"Choose a folder for Kestrelix");
  const HRESULT shown = dialog.p->Show(nullptr);
  // Cancelling is not an error; it yields an empty string.
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::string();
  if (FAILED(shown)) return Error{"没有可用的文件夹对话框"};
  ComRef<IShellItem> item;
  wchar_t* path = nullptr;
  if (FAILED(dialog.p->GetResult(&item.p)) || FAILED(item.p->GetDisplayName(SIGDN_FILESYSPATH, &path)))
    return Error{"无法读取所选文件夹"};
  std::string folder = win::narrow(path);
  // The dialog allocated the path with the COM allocator, so it is freed only after it has been
  // copied.
  CoTaskMemFree(path);
  return folder;
}

void showFatalMessage(const std::string& title, const std::string& message) {
  MessageBoxW(nullptr, win::wide(message).c_str(), win::wide(title).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace platform
