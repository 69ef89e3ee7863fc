// The one owner of the platform's handles: UniqueHandle<Traits>, closed on
// every path, with one small traits type per kind of handle. A kind whose
// release needs a second value (a window's device context, an object
// selected into a context) names it as its Context.
#pragma once

#include <utility>

#include "base/win32/WinApi.h"

#include <commctrl.h>

namespace kdr::win32 {

namespace detail {
struct NoContext {
  friend bool operator==(NoContext, NoContext) = default;
};
template <class Traits>
struct ContextOf {
  using Type = NoContext;
};
template <class Traits>
  requires requires { typename Traits::Context; }
struct ContextOf<Traits> {
  using Type = typename Traits::Context;
};
}  // namespace detail

template <class Traits>
class UniqueHandle {
 public:
  using Type = typename Traits::Type;
  using Context = typename detail::ContextOf<Traits>::Type;

  UniqueHandle() = default;
  explicit UniqueHandle(Type handle) : handle_(handle) {}
  UniqueHandle(Type handle, Context context) : handle_(handle), context_(context) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, Traits::Invalid())), context_(other.context_) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, Traits::Invalid());
      context_ = other.context_;
    }
    return *this;
  }

  Type get() const { return handle_; }
  explicit operator bool() const { return Valid(handle_); }
  // Closes the handle held, then hands out the address for a function that
  // returns a new one through it.
  Type* put() {
    reset();
    return &handle_;
  }
  // Hands the handle over: the caller closes it.
  [[nodiscard]] Type release() { return std::exchange(handle_, Traits::Invalid()); }
  void reset(Type handle = Traits::Invalid()) {
    const Type old = std::exchange(handle_, handle);
    if (Valid(old)) Close(old);
  }

 private:
  static bool Valid(Type handle) {
    if constexpr (requires { Traits::IsValid(handle); }) {
      return Traits::IsValid(handle);
    } else {
      return handle != Traits::Invalid();
    }
  }
  void Close(Type handle) {
    if constexpr (requires { typename Traits::Context; }) {
      Traits::Close(handle, context_);
    } else {
      Traits::Close(handle);
    }
  }

  Type handle_ = Traits::Invalid();
  [[no_unique_address]] Context context_{};
};

// ---- The kinds ------------------------------------------------------------

struct FileHandleTraits {  // CreateFileW
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Type handle) { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
  static void Close(Type handle) { ::CloseHandle(handle); }
};

struct FindHandleTraits {  // FindFirstFileExW
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Type handle) { ::FindClose(handle); }
};

struct RegKeyTraits {  // RegOpenKeyExW, RegCreateKeyExW
  using Type = HKEY;
  static Type Invalid() { return nullptr; }
  static void Close(Type key) { ::RegCloseKey(key); }
};

struct ModuleTraits {  // LoadLibraryW, LoadLibraryExW
  using Type = HMODULE;
  static Type Invalid() { return nullptr; }
  static void Close(Type module) { ::FreeLibrary(module); }
};

struct WindowTraits {  // CreateWindowExW, CreateDialogIndirectParamW
  using Type = HWND;
  static Type Invalid() { return nullptr; }
  static void Close(Type window) { ::DestroyWindow(window); }
};

template <class Gdi>
struct GdiObjectTraits {  // CreateFontIndirectW, CreateBitmap, ...
  using Type = Gdi;
  static Type Invalid() { return nullptr; }
  static void Close(Type object) { ::DeleteObject(object); }
};

struct ImageListTraits {  // ImageList_Create
  using Type = HIMAGELIST;
  static Type Invalid() { return nullptr; }
  static void Close(Type list) { ::ImageList_Destroy(list); }
};

struct WindowDcTraits {  // GetDC: released to the window it came from
  using Type = HDC;
  using Context = HWND;
  static Type Invalid() { return nullptr; }
  static void Close(Type dc, HWND window) { ::ReleaseDC(window, dc); }
};

struct SelectedObjectTraits {  // SelectObject: the object it replaced goes back
  using Type = HGDIOBJ;
  using Context = HDC;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type old) { return old != nullptr && old != HGDI_ERROR; }
  static void Close(Type old, HDC dc) { ::SelectObject(dc, old); }
};

using UniqueFile = UniqueHandle<FileHandleTraits>;
using UniqueFind = UniqueHandle<FindHandleTraits>;
using UniqueKey = UniqueHandle<RegKeyTraits>;
using UniqueLibrary = UniqueHandle<ModuleTraits>;
using UniqueWindow = UniqueHandle<WindowTraits>;
template <class Gdi>
using UniqueGdi = UniqueHandle<GdiObjectTraits<Gdi>>;
using UniqueFont = UniqueGdi<HFONT>;
using UniqueBitmap = UniqueGdi<HBITMAP>;
using UniqueImageList = UniqueHandle<ImageListTraits>;
using UniqueWindowDc = UniqueHandle<WindowDcTraits>;
using UniqueSelection = UniqueHandle<SelectedObjectTraits>;

// The device context of window (null: the screen), released to it.
inline UniqueWindowDc GetWindowDc(HWND window) { return UniqueWindowDc(::GetDC(window), window); }
// Selects object into dc until the owner goes, then puts the old one back.
inline UniqueSelection SelectInto(HDC dc, HGDIOBJ object) { return UniqueSelection(::SelectObject(dc, object), dc); }

}  // namespace kdr::win32
