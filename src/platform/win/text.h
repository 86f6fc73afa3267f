#pragma once
// Our strings are UTF-8; Windows' wide APIs take UTF-16. Every call into
// Windows converts at the boundary with these, so paths and arguments with
// Chinese characters pass through unchanged.
#include <windows.h>

#include <string>
#include <string_view>

namespace platform::win {

std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's description of error `code` (GetLastError), in UTF-8.
std::string errorText(DWORD code);

// Closes a handle when it goes out of scope.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE h) : h_(h) {}
  ~OwnedHandle() { reset(); }
  OwnedHandle(OwnedHandle&& o) noexcept : h_(o.release()) {}
  OwnedHandle& operator=(OwnedHandle&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = o.release();
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset() {
    if (valid()) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace platform::win
