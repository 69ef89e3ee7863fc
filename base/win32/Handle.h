// The kinds of the platform's handles, each a small traits type of the one
// owner UniqueHandle (base/UniqueHandle.h), and their owners' names.
#pragma once

#include <cstdio>

#include "base/UniqueHandle.h"
#include "base/win32/WinApi.h"

#include <commctrl.h>

namespace kdr::win32 {

using kdr::UniqueHandle;

// ---- The kinds ------------------------------------------------------------

// Every handle CloseHandle closes: CreateFileW, CreatePipe, CreateEventW,
// OpenEventW, CreateProcessW (process and thread), CreateToolhelp32Snapshot.
// Some of these give null for none and others INVALID_HANDLE_VALUE: both are
// none.
struct KernelHandleTraits {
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

struct AcceleratorTableTraits {  // CreateAcceleratorTableW
  using Type = HACCEL;
  static Type Invalid() { return nullptr; }
  static void Close(Type table) { ::DestroyAcceleratorTable(table); }
};

struct LocalMemoryTraits {  // FormatMessageW's buffer, CommandLineToArgvW
  using Type = HLOCAL;
  static Type Invalid() { return nullptr; }
  static void Close(Type memory) { ::LocalFree(memory); }
};

struct CrtFileTraits {  // _wfopen
  using Type = FILE*;
  static Type Invalid() { return nullptr; }
  static void Close(Type file) { std::fclose(file); }
};

// Descriptions lent by type information, handed back to what lent them.
struct TypeAttrTraits {  // ITypeInfo::GetTypeAttr
  using Type = TYPEATTR*;
  using Context = ITypeInfo*;
  static Type Invalid() { return nullptr; }
  static void Close(Type attributes, ITypeInfo* info) { info->ReleaseTypeAttr(attributes); }
};

struct FuncDescTraits {  // ITypeInfo::GetFuncDesc
  using Type = FUNCDESC*;
  using Context = ITypeInfo*;
  static Type Invalid() { return nullptr; }
  static void Close(Type function, ITypeInfo* info) { info->ReleaseFuncDesc(function); }
};

struct LibAttrTraits {  // ITypeLib::GetLibAttr
  using Type = TLIBATTR*;
  using Context = ITypeLib*;
  static Type Invalid() { return nullptr; }
  static void Close(Type attributes, ITypeLib* library) { library->ReleaseTLibAttr(attributes); }
};

using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;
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
using UniqueAccelerators = UniqueHandle<AcceleratorTableTraits>;
using UniqueLocalMemory = UniqueHandle<LocalMemoryTraits>;
using UniqueCrtFile = UniqueHandle<CrtFileTraits>;
using UniqueTypeAttr = UniqueHandle<TypeAttrTraits>;
using UniqueFuncDesc = UniqueHandle<FuncDescTraits>;
using UniqueLibAttr = UniqueHandle<LibAttrTraits>;

// The device context of window (null: the screen), released to it.
inline UniqueWindowDc GetWindowDc(HWND window) { return UniqueWindowDc(::GetDC(window), window); }
// Selects object into dc until the owner goes, then puts the old one back.
inline UniqueSelection SelectInto(HDC dc, HGDIOBJ object) { return UniqueSelection(::SelectObject(dc, object), dc); }

// The descriptions of type information, or none when it cannot give them;
// info (library) must outlive its owner.
inline UniqueTypeAttr TypeAttrOf(ITypeInfo* info) {
  TYPEATTR* attributes = nullptr;
  if (FAILED(info->GetTypeAttr(&attributes))) attributes = nullptr;
  return UniqueTypeAttr(attributes, info);
}
inline UniqueFuncDesc FuncDescOf(ITypeInfo* info, UINT index) {
  FUNCDESC* function = nullptr;
  if (FAILED(info->GetFuncDesc(index, &function))) function = nullptr;
  return UniqueFuncDesc(function, info);
}
inline UniqueLibAttr LibAttrOf(ITypeLib* library) {
  TLIBATTR* attributes = nullptr;
  if (FAILED(library->GetLibAttr(&attributes))) attributes = nullptr;
  return UniqueLibAttr(attributes, library);
}

}  // namespace kdr::win32
