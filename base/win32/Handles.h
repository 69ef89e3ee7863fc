// Owned handles of the platform's kernel objects, closed on every path: one
// tiny traits type per kind of handle.
#pragma once

#include <utility>

#include "base/win32/WinApi.h"

namespace kdr::platform::com {

// Owns one handle and closes it through its Traits when the owner is destroyed or reset. Traits
// supplies the handle type, the value that means "none" and the closing call. Ownership can be
// moved but not copied, and a moved-from owner holds Invalid().
template <class Traits>
class UniqueHandle {
 public:
  using Type = typename Traits::Type;

  UniqueHandle() = default;
  explicit UniqueHandle(Type handle) : handle_(handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, Traits::Invalid())) {}
  // The swap leaves this owner's old handle in other, which closes it when it is itself destroyed
  // or reset.
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }

  Type get() const { return handle_; }
  explicit operator bool() const { return handle_ != Traits::Invalid(); }
  void Reset() {
    // The member is set to Invalid() before Close runs, so a second Reset does nothing.
    if (handle_ != Traits::Invalid()) Traits::Close(std::exchange(handle_, Traits::Invalid()));
  }

 private:
  Type handle_ = Traits::Invalid();
};

struct FileHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Type handle) { ::CloseHandle(handle); }
};

struct FindHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  // Search handles must be closed with FindClose, not CloseHandle.
  static void Close(Type handle) { ::FindClose(handle); }
};

using FileHandle = UniqueHandle<FileHandleTraits>;  // CreateFileW
using FindHandle = UniqueHandle<FindHandleTraits>;  // FindFirstFileExW

}  // namespace kdr::platform::com
