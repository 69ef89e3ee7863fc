// A minimal host of the File New command, built from the SDK alone: it
// creates the command by its programmatic id, hands it a command object,
// drives the command control through Initialize and Activate, presses OK in
// the dialog on the template it is told, and prints each Documents.Add.
//
//   SampleHost.exe <template folder> [<template file name>]
//
// Exit code 0 when a document was asked for and the command finished.
// The host objects are reached through IDispatch, by the member ids of the
// host contract (HostPlatform.idl); each answers its interface id of the
// contract with that IDispatch, through which alone the component calls
// it (a full host implements the dual interfaces). The command object also answers
// IHostCommandSite (zuCommandDriver.idl), through which the stand-in command
// control lets a host raise its events. A real platform raises them its own way.
#include <initguid.h>  // the ids of the SDK's headers, defined here

#include <windows.h>
#include <commctrl.h>
#include <oleauto.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "HostPlatform.h"
#include "kdrFileNew412.h"
#include "zuCommandDriver.h"

namespace {

// Member ids the component calls (the host contract's).
constexpr DISPID kQORApplication = 1, kAdd = 4, kDialogDismissed = 30, kFollowUp = 32, kFollowUpObject = 40,
                 kDocuments = 43, kApplicationKeyName = 104, kPrimaryTemplatePath = 117, kHwnd = -515;

std::wstring g_Folder, g_Choose;
int g_Documents = 0;
bool g_Dismissed = false;

// An object that answers IDispatch (and, for the command, IHostCommandSite)
// with one Invoke of its own; the component asks nothing else of it.
class Dispatch : public IDispatch, public IHostCommandSite {
 public:
  using Handler = HRESULT (*)(Dispatch& self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result);
  Dispatch(Handler handler, REFIID contract, bool site = false) : m_Handler(handler), m_Contract(contract), m_Site(site) {}
  virtual ~Dispatch() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == m_Contract) *out = static_cast<IDispatch*>(this);
    else if (m_Site && iid == IID_IHostCommandSite) *out = static_cast<IHostCommandSite*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_Refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // The two members the component reaches by name.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (count < 1) return DISP_E_UNKNOWNNAME;
    if (_wcsicmp(names[0], L"QORApplication") == 0) ids[0] = kQORApplication;
    else if (_wcsicmp(names[0], L"hwnd") == 0) ids[0] = kHwnd;
    else return DISP_E_UNKNOWNNAME;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    if (result) VariantInit(result);
    return m_Handler(*this, id, flags, params, result);
  }
  // IHostCommandSite: the stand-in control hands over its driver.
  HRESULT STDMETHODCALLTYPE AttachControl(IzuCommandDriver* control) override {
    if (driver) driver->Release();
    driver = control;
    if (driver) driver->AddRef();
    return S_OK;
  }

  IzuCommandDriver* driver = nullptr;
  IDispatch* child = nullptr;  // what a property of this object hands out

 private:
  Handler m_Handler;
  IID m_Contract;
  bool m_Site;
  ULONG m_Refs = 1;
};

HRESULT GiveObject(IDispatch* object, VARIANT* result) {
  if (!result) return E_INVALIDARG;
  object->AddRef();
  V_VT(result) = VT_DISPATCH;
  V_DISPATCH(result) = object;
  return S_OK;
}

HRESULT GiveText(const std::wstring& text, VARIANT* result) {
  if (!result) return E_INVALIDARG;
  V_VT(result) = VT_BSTR;
  V_BSTR(result) = SysAllocString(text.c_str());
  return S_OK;
}

HRESULT FollowUpInvoke(Dispatch&, DISPID id, WORD, DISPPARAMS*, VARIANT*) {
  return id == kFollowUp ? S_OK : DISP_E_MEMBERNOTFOUND;
}

HRESULT DocumentsInvoke(Dispatch&, DISPID id, WORD, DISPPARAMS* params, VARIANT* result) {
  if (id != kAdd) return DISP_E_MEMBERNOTFOUND;
  // Arguments come last first: the template is the last one.
  if (!params || params->cArgs < 1) return DISP_E_BADPARAMCOUNT;
  VARIANT path;
  VariantInit(&path);
  if (FAILED(VariantChangeType(&path, &params->rgvarg[params->cArgs - 1], 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
  std::wprintf(L"Documents.Add: %ls\n", V_BSTR(&path));
  std::fflush(stdout);
  VariantClear(&path);
  ++g_Documents;
  if (result) V_VT(result) = VT_EMPTY;
  return S_OK;
}

HRESULT ApplicationInvoke(Dispatch& self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) {
  switch (id) {
    case kDocuments:
      return GiveObject(self.child, result);
    case kFollowUpObject: {
      Dispatch* followUp = new Dispatch(&FollowUpInvoke, IID_IHostFollowUp);
      const HRESULT hr = GiveObject(followUp, result);
      followUp->Release();
      return hr;
    }
    case kApplicationKeyName:
      return GiveText(L"Vorlane.SampleHost", result);
    case kPrimaryTemplatePath:
      return GiveText(g_Folder, result);
    case kHwnd:
      if (!result) return E_INVALIDARG;
      V_VT(result) = VT_I4;
      V_I4(result) = 0;
      return S_OK;
    case kDialogDismissed:
      if (flags & DISPATCH_PROPERTYPUT) {
        VARIANT value;
        VariantInit(&value);
        if (!params || params->cArgs < 1 || FAILED(VariantChangeType(&value, &params->rgvarg[0], 0, VT_BOOL))) {
          return DISP_E_TYPEMISMATCH;
        }
        g_Dismissed = V_BOOL(&value) != VARIANT_FALSE;
        return S_OK;
      }
      if (!result) return E_INVALIDARG;
      V_VT(result) = VT_BOOL;
      V_BOOL(result) = g_Dismissed ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

HRESULT CommandInvoke(Dispatch& self, DISPID id, WORD, DISPPARAMS*, VARIANT* result) {
  return id == kQORApplication ? GiveObject(self.child, result) : DISP_E_MEMBERNOTFOUND;
}

// ---- Pressing OK in the dialog, from a timer of the dialog's message loop ----

HWND g_Dialog = nullptr;
int g_Step = 0, g_Ticks = 0;

BOOL CALLBACK FindDialog(HWND window, LPARAM) {
  if (IsWindowVisible(window) && GetDlgItem(window, 106) && GetDlgItem(window, 101)) {
    g_Dialog = window;
    return FALSE;
  }
  return TRUE;
}

std::wstring ItemText(HWND tree, HTREEITEM item) {
  wchar_t text[260] = {};
  TVITEMW data{};
  data.mask = TVIF_TEXT;
  data.hItem = item;
  data.pszText = text;
  data.cchTextMax = 260;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
  return text;
}

// The first item of that name below item (opening folders on the way).
HTREEITEM FindItem(HWND tree, HTREEITEM item) {
  for (; item; item = TreeView_GetNextSibling(tree, item)) {
    const std::wstring text = ItemText(tree, item);
    const bool template_ = text.size() > 4 && _wcsicmp(text.c_str() + text.size() - 4, L".kdr") == 0;
    if (template_ && (g_Choose.empty() || _wcsicmp(text.c_str(), g_Choose.c_str()) == 0)) return item;
    TreeView_Expand(tree, item, TVE_EXPAND);
    if (HTREEITEM below = FindItem(tree, TreeView_GetChild(tree, item))) return below;
  }
  return nullptr;
}

void CALLBACK Drive(HWND, UINT, UINT_PTR timer, DWORD) {
  if (++g_Ticks > 300) {  // 30 s: give up, and close the dialog
    KillTimer(nullptr, timer);
    std::fwprintf(stderr, L"SampleHost: the dialog did not take OK\n");
    if (g_Dialog) PostMessageW(g_Dialog, WM_CLOSE, 0, 0);
    return;
  }
  g_Dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &FindDialog, 0);
  if (!g_Dialog) return;
  const HWND tree = GetDlgItem(g_Dialog, 106), ok = GetDlgItem(g_Dialog, 101);
  if (g_Step == 0) {
    const HTREEITEM item = FindItem(tree, TreeView_GetRoot(tree));
    if (!item) return;
    // A click on the template's text makes it the dialog's current template.
    TreeView_EnsureVisible(tree, item);
    RECT label{};
    *reinterpret_cast<HTREEITEM*>(&label) = item;
    if (!SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label))) return;
    const LPARAM where = MAKELPARAM((label.left + label.right) / 2, (label.top + label.bottom) / 2);
    PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageW(tree, WM_LBUTTONUP, 0, where);
    g_Step = 1;
  } else if (IsWindowEnabled(ok)) {
    PostMessageW(ok, BM_CLICK, 0, 0);
    KillTimer(nullptr, timer);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 3) {
    std::fwprintf(stderr, L"usage: SampleHost.exe <template folder> [<template file name>]\n");
    return 2;
  }
  g_Folder = argv[1];
  if (argc == 3) g_Choose = argv[2];
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  int status = 1;
  {
    Dispatch* documents = new Dispatch(&DocumentsInvoke, IID_IHostDocuments);
    Dispatch* application = new Dispatch(&ApplicationInvoke, IID_IHostApplication);
    application->child = documents;
    Dispatch* command = new Dispatch(&CommandInvoke, IID_IHostCommand, /*site=*/true);
    command->child = application;

    CLSID clsid{};
    _CFileNew* fileNew = nullptr;
    HRESULT hr = CLSIDFromProgID(L"kdrFileNew412.CFileNew", &clsid);
    // Not compared with CLSID_CFileNew: the system may answer another id for
    // the same class (registration-free activation does).
    if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__CFileNew,
                                             reinterpret_cast<void**>(&fileNew));
    if (FAILED(hr)) {
      std::fwprintf(stderr, L"SampleHost: kdrFileNew412.CFileNew cannot be created (0x%08lX)\n", hr);
    } else {
      // Late bound, as a script would: HelpFileName by its name.
      IDispatch* automation = nullptr;
      if (SUCCEEDED(fileNew->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&automation)))) {
        OLECHAR* name = const_cast<OLECHAR*>(L"HelpFileName");
        DISPID id = DISPID_UNKNOWN;
        DISPPARAMS none{};
        const IID null{};  // IID_NULL
        VARIANT value;
        VariantInit(&value);
        if (SUCCEEDED(automation->GetIDsOfNames(null, &name, 1, LOCALE_USER_DEFAULT, &id)) &&
            SUCCEEDED(automation->Invoke(id, null, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value,
                                         nullptr, nullptr))) {
          std::wprintf(L"IDispatch: HelpFileName is member 0x%08lX\n", static_cast<unsigned long>(id));
        }
        VariantClear(&value);
        automation->Release();
      }
      IDispatch* basic = command;
      fileNew->Command_Initialize(&basic);
      if (!command->driver) {
        std::fwprintf(stderr, L"SampleHost: the command control did not attach itself to the command\n");
      } else {
        SetTimer(nullptr, 0, 100, &Drive);
        command->driver->RaiseInitialize();
        command->driver->RaiseActivate();  // returns once the dialog is gone
        VARIANT_BOOL finished = VARIANT_FALSE;
        command->driver->get_Finished(&finished);
        std::wprintf(L"DialogDismissed: %ls\nFinished: %ls\n", g_Dismissed ? L"True" : L"False",
                     finished ? L"True" : L"False");
        command->driver->RaiseTerminate();
        status = g_Documents == 1 && finished ? 0 : 1;
      }
      BSTR help = nullptr;
      if (SUCCEEDED(fileNew->get_HelpFileName(&help))) SysFreeString(help);
      fileNew->Release();
    }
    if (command->driver) command->driver->Release();
    command->driver = nullptr;
    command->Release();
    application->Release();
    documents->Release();
  }
  CoUninitialize();
  return status;
}
