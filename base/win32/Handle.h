// The kinds of the platform's handles, each a small traits type of the one
// owner UniqueHandle (base/UniqueHandle.h), and their owners' names.
#pragma once

#include "base/UniqueHandle.h"
#include "base/win32/WinApi.h"

#include <commctrl.h>

namespace kdr::win32 {

using kdr::UniqueHandle;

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

struct DialogTraits {  // CreateDialogIndirectParamW with a procedure whose data is in DWLP_USER
  using Type = HWND;
  static Type Invalid() { return nullptr; }
  // Let go of before it is destroyed, so that none of its last messages
  // reach the object that is going away.
  static void Close(Type dialog) {
    ::SetWindowLongPtrW(dialog, DWLP_USER, 0);
    ::DestroyWindow(dialog);
  }
};

struct MemoryDcTraits {  // CreateCompatibleDC
  using Type = HDC;
  static Type Invalid() { return nullptr; }
  static void Close(Type dc) { ::DeleteDC(dc); }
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
using UniqueDialog = UniqueHandle<DialogTraits>;
template <class Gdi>
using UniqueGdi = UniqueHandle<GdiObjectTraits<Gdi>>;
using UniqueFont = UniqueGdi<HFONT>;
using UniqueBitmap = UniqueGdi<HBITMAP>;
using UniqueImageList = UniqueHandle<ImageListTraits>;
using UniqueMemoryDc = UniqueHandle<MemoryDcTraits>;
using UniqueWindowDc = UniqueHandle<WindowDcTraits>;
using UniqueSelection = UniqueHandle<SelectedObjectTraits>;

// The device context of window (null: the screen), released to it.
inline UniqueWindowDc GetWindowDc(HWND window) { return UniqueWindowDc(::GetDC(window), window); }
// Selects object into dc until the owner goes, then puts the old one back.
inline UniqueSelection SelectInto(HDC dc, HGDIOBJ object) { return UniqueSelection(::SelectObject(dc, object), dc); }

}  // namespace kdr::win32
