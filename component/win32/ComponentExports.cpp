// The DLL's four exports: the class factory, the unload test, and
// registration of the type library and the class.
#include <atomic>
#include <string>

#include "component/win32/CFileNewObject.h"
#include "base/win32/Com.h"
#include "base/win32/ComServer.h"
#include "component/win32/Win32Platform.h"
#include "kdrFileNew412.h"

namespace kdr::win32 {
namespace {

constexpr wchar_t kProgId[] = L"kdrFileNew412.CFileNew";
constexpr wchar_t kClassName[] = L"CFileNew";
constexpr wchar_t kClassKey[] = L"CLSID\\{C498BA31-358A-431F-B5E7-B62C25724B50}";
constexpr wchar_t kClassId[] = L"{C498BA31-358A-431F-B5E7-B62C25724B50}";
constexpr wchar_t kLibraryId[] = L"{F3EB4EAC-202E-4CE1-8452-2285CDDE8A57}";

class ClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    return CreateCFileNew(outer, iid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) AddModuleRef();
    else ReleaseModuleRef();
    return S_OK;
  }

 private:
  std::atomic<long> refs_{1};
};

// A key under HKEY_CLASSES_ROOT with its default value and one named value.
LSTATUS WriteKey(const std::wstring& path, const std::wstring& value, const wchar_t* name = nullptr,
                 const std::wstring& named = {}) {
  HKEY key = nullptr;
  LSTATUS status = ::RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  auto set = [&](const wchar_t* valueName, const std::wstring& data) {
    return ::RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                            static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  };
  status = set(nullptr, value);
  if (status == ERROR_SUCCESS && name != nullptr) status = set(name, named);
  ::RegCloseKey(key);
  return status;
}

bool TypeLibraryRegistered() {
  const std::wstring path = std::wstring(L"TypeLib\\") + kLibraryId + L"\\1.0";
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

HRESULT FromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

}  // namespace
}  // namespace kdr::win32

using namespace kdr::win32;

extern "C" {

HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_CFileNew) return CLASS_E_CLASSNOTAVAILABLE;
  return ComBoundary([&] {
    auto* factory = new ClassFactory();
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
  });
}

HRESULT __stdcall DllCanUnloadNow() {
  if (ModuleRefs() != 0) return S_FALSE;
  // Nothing of ours is alive: the module's services go before the DLL does.
  ReleaseComponentModule();
  return S_OK;
}

HRESULT __stdcall QORRegisterServer() {
  return ComBoundary([] {
    const std::wstring path = ThisModulePath();
    ComPtr<ITypeLib> library;
    HRESULT hr = ::LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.GetAddressOf());
    if (FAILED(hr)) return hr;
    // Registered under the path the class names too (REGKIND_REGISTER would
    // register whatever form of the path the loader used); no help folder,
    // as the library has no help file.
    hr = ::RegisterTypeLib(library.Get(), const_cast<OLECHAR*>(path.c_str()), nullptr);
    if (FAILED(hr)) return hr;
    const std::wstring classKey = kClassKey;
    for (const LSTATUS status :
         {WriteKey(classKey, kClassName), WriteKey(classKey + L"\\InprocServer32", path, L"ThreadingModel", L"Apartment"),
          WriteKey(classKey + L"\\ProgID", kProgId), WriteKey(classKey + L"\\TypeLib", kLibraryId),
          WriteKey(classKey + L"\\VERSION", L"1.0"), WriteKey(kProgId, kClassName),
          WriteKey(std::wstring(kProgId) + L"\\CLSID", kClassId)}) {
      if (status != ERROR_SUCCESS) return FromStatus(status);
    }
    return S_OK;
  });
}

HRESULT __stdcall QORUnregisterServer() {
  return ComBoundary([] {
    HRESULT result = S_OK;
    for (const wchar_t* key : {kClassKey, kProgId}) {
      const LSTATUS status = ::RegDeleteTreeW(HKEY_CLASSES_ROOT, key);
      if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) result = FromStatus(status);
    }
    // Nothing registered is nothing to remove (Wine answers E_INVALIDARG for it).
    if (TypeLibraryRegistered()) {
      const HRESULT hr = ::UnRegisterTypeLib(LIBID_kdrFileNew412, 1, 0, LOCALE_NEUTRAL, SYS_WIN32);
      if (FAILED(hr) && hr != TYPE_E_REGISTRYACCESS && SUCCEEDED(result)) result = hr;
    }
    return result;
  });
}

}  // extern "C"
