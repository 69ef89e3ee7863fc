// The COM object CFileNew.
#include "component/win32/CFileNewObject.h"

#include <atomic>
#include <memory>

#include "component/CFileNew.h"
#include "base/win32/Com.h"
#include "base/win32/ComServer.h"
#include "component/win32/Win32Platform.h"
#include "host/win32/Win32Host.h"
#include "kdrFileNew412.h"

namespace kdr::win32 {

namespace {

ComPtr<ITypeInfo> LoadInterfaceTypeInfo() {
  ComPtr<ITypeLib> library;
  ThrowIfFailed(::LoadTypeLibEx(ThisModulePath().c_str(), REGKIND_NONE, library.GetAddressOf()));
  ComPtr<ITypeInfo> info;
  ThrowIfFailed(library->GetTypeInfoOfGuid(IID__CFileNew, info.GetAddressOf()));
  return info;
}

class CFileNewObject final : public _CFileNew {
 public:
  CFileNewObject() : typeInfo_(LoadInterfaceTypeInfo()), fileNew_(std::make_unique<CFileNew>(ComponentModule())) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID__CFileNew) {
      *object = static_cast<_CFileNew*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --refs_;
    if (left == 0) delete this;  // Class_Terminate runs in the destructor
    return static_cast<ULONG>(left);
  }

  // IDispatch, from the type library
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    typeInfo_.CopyTo(info);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return ::DispGetIDsOfNames(typeInfo_.Get(), names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return ::DispInvoke(static_cast<_CFileNew*>(this), typeInfo_.Get(), id, flags, params, result, exception,
                        argError);
  }

  // _CFileNew: failures are reported inside; the host always sees S_OK.
  HRESULT STDMETHODCALLTYPE Command_Initialize(IDispatch** basicCmd) override {
    return ComBoundary([&] {
      fileNew_->Command_Initialize(host::win32::WrapHostCommand(basicCmd != nullptr ? *basicCmd : nullptr));
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_HelpFileName(BSTR* value) override {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return ComBoundary([&] {
      *value = Bstr(fileNew_->HelpFileName()).Release();
      return S_OK;
    });
  }

 private:
  ~CFileNewObject() = default;

  ModuleRef moduleRef_;
  std::atomic<long> refs_{1};
  ComPtr<ITypeInfo> typeInfo_;
  std::unique_ptr<CFileNew> fileNew_;
};

}  // namespace

HRESULT CreateCFileNew(IUnknown* outer, REFIID iid, void** object) noexcept {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return ComBoundary([&] {
    auto* created = new CFileNewObject();
    const HRESULT hr = created->QueryInterface(iid, object);
    created->Release();
    return hr;
  });
}

}  // namespace kdr::win32
