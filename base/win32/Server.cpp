// The class factory, the unload test and registration of an in-process server.
#include "base/win32/Server.h"

#include <cstdio>
#include <string>

#include "base/win32/Handle.h"

namespace kdr::win32 {

namespace {

// Serves a table of classes and type libraries to COM. GetClassObject finds a class by its CLSID
// and hands out a new factory, whose CreateInstance passes the request on to the entry's create
// function. The module count, raised by LockServer and, where asked for, by the factory itself,
// decides the answer of CanUnloadNow. RegisterServer writes the libraries and then the classes
// through helpers that throw at the first failure, and calls UnregisterServer to undo a partial
// run. The removing helpers return an HRESULT instead, so that one failure does not stop the rest.
class ClassFactory final : public Object<ClassFactory, IClassFactory> {
 public:
  ClassFactory(Creator create, bool holdsModule)
      : Object(holdsModule ? Module::kHeld : Module::kNotHeld), m_Create(std::move(create)) {}

  void* Interface(REFIID iid) { return iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    // The creator may throw, and no exception may cross a COM method, so it runs inside Boundary.
    return Boundary(HresultOnly{}, [&] { return m_Create(iid, object); });
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    // The count belongs to the module, not to this factory: a lock outlives the factory it was
    // taken through.
    if (lock) AddModuleRef();
    else ReleaseModuleRef();
    return S_OK;
  }

 private:
  friend Object;
  ~ClassFactory() = default;

  // Held by value, so the factory does not depend on the table entry it was made from.
  Creator m_Create;
};

void Check(LSTATUS status) {
  // Registry calls return plain Win32 codes, which are positive and would pass for success as an
  // HRESULT: access denied, 5, becomes 0x80070005 and is thrown.
  if (status != ERROR_SUCCESS) ThrowIfFailed(HRESULT_FROM_WIN32(static_cast<DWORD>(status)));
}

void SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
  // The size is in bytes and counts the terminating null: "1.0" is written as (3 + 1) * 2 = 8
  // bytes.
  Check(::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
}

// HKCR\path with its default value and, if named, one more value.
void WriteKey(const std::wstring& path, const std::wstring& value, const wchar_t* name = nullptr,
              const std::wstring& named = {}) {
  UniqueKey key;
  // Creates missing parent keys too, and opens a key that exists, so registering again overwrites
  // the values in place.
  Check(::RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                          key.put(), nullptr));
  SetText(key.get(), nullptr, value);
  if (name != nullptr) SetText(key.get(), name, named);
}

std::wstring GuidText(REFGUID guid) {
  // A GUID in braces takes 38 characters and a null.
  wchar_t text[40] = {};
  ::StringFromGUID2(guid, text, 40);
  return text;
}

HRESULT DeleteTree(const std::wstring& path) {
  const LSTATUS status = ::RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
  // A key that is already gone counts as removed, which lets an undo run over a half-written
  // registration.
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK
                                                                   : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

bool ClassesKeyExists(const std::wstring& path) {
  UniqueKey key;
  return ::RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

std::wstring LibraryPath(int resource) {
  std::wstring path = ThisModulePath();
  // Resource 1 is what the bare path loads; resource 2 is addressed as the path followed by \2.
  if (resource != 1) path += L"\\" + std::to_wstring(resource);
  return path;
}

// Registered under the path with its resource number: registering through
// LoadTypeLibEx would record the bare DLL path (Wine does), which names the
// first library only.
void RegisterLibrary(const ServerLibrary& library) {
  std::wstring path = LibraryPath(library.resource);
  ComPtr<ITypeLib> loaded;
  ThrowIfFailed(::LoadTypeLibEx(path.c_str(), REGKIND_NONE, loaded.put()));
  std::wstring folder = ThisModuleFolder();
  ThrowIfFailed(::RegisterTypeLib(loaded.Get(), path.data(), library.helpFolder ? folder.data() : nullptr));
}

// The registry view of the other width: a 32-bit DLL's look at the 64-bit
// classes, a 64-bit DLL's at the 32-bit ones (a 32-bit system ignores it).
constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

// Whether the class is registered for the other width, so that the keys
// both widths share (the programmatic id, the type library's) must stay.
bool OtherWidthHasClass(const std::wstring& clsid) {
  UniqueKey key;
  return ::RegOpenKeyExW(HKEY_CLASSES_ROOT, (L"CLSID\\" + clsid + L"\\InprocServer32").c_str(), 0,
                         KEY_QUERY_VALUE | kOtherView, key.put()) == ERROR_SUCCESS;
}

// keepShared: the other width still uses the library, so only this width's
// own entry (its system kind's key) goes, and the version's key, its flags
// and help folder and the interfaces' keys stay for the other.
HRESULT UnregisterLibrary(const ServerLibrary& library, bool keepShared) {
  ComPtr<ITypeLib> loaded;
  HRESULT hr = ::LoadTypeLibEx(LibraryPath(library.resource).c_str(), REGKIND_NONE, loaded.put());
  if (FAILED(hr)) return hr;
  TLIBATTR* held = nullptr;
  hr = loaded->GetLibAttr(&held);
  if (FAILED(hr)) return hr;
  const UniqueLibAttr attributes(held, loaded.Get());
  // Nothing registered is nothing to remove (Wine answers E_INVALIDARG for it).
  wchar_t version[16] = {};
  std::swprintf(version, 16, L"%x.%x", held->wMajorVerNum, held->wMinorVerNum);
  const std::wstring versionKey = L"TypeLib\\" + GuidText(held->guid) + L"\\" + version;
  if (!ClassesKeyExists(versionKey)) return S_OK;
  if (keepShared) {
    wchar_t own[32] = {};
    std::swprintf(own, 32, L"\\%lx\\%ls", static_cast<unsigned long>(held->lcid),
                  held->syskind == SYS_WIN64 ? L"win64" : L"win32");
    return DeleteTree(versionKey + own);
  }
  hr = ::UnRegisterTypeLib(held->guid, held->wMajorVerNum, held->wMinorVerNum, held->lcid, held->syskind);
  // Not registered (any more) is what we want.
  return hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_LIBNOTREGISTERED ? S_OK : hr;
}

void RegisterServerClass(const ServerClass& entry) {
  const std::wstring clsid = GuidText(*entry.clsid);
  const std::wstring key = L"CLSID\\" + clsid;
  WriteKey(key, entry.name);
  WriteKey(key + L"\\InprocServer32", ThisModulePath(), L"ThreadingModel", L"Apartment");
  WriteKey(key + L"\\ProgID", entry.progId);
  WriteKey(key + L"\\TypeLib", GuidText(*entry.library));
  WriteKey(key + L"\\VERSION", L"1.0");
  WriteKey(entry.progId, entry.name);
  // The way back from the programmatic id to the class; UnregisterServerClass reads it to see who
  // owns the id.
  WriteKey(std::wstring(entry.progId) + L"\\CLSID", clsid);
}

// otherWidth: the class is registered for the other width too, whose host
// still finds it by the programmatic id (a key both views share).
HRESULT UnregisterServerClass(const ServerClass& entry, bool& otherWidth) {
  const std::wstring clsid = GuidText(*entry.clsid);
  HRESULT result = DeleteTree(L"CLSID\\" + clsid);
  otherWidth = OtherWidthHasClass(clsid);
  // Another server may have taken the programmatic id since: leave it then.
  const std::wstring progIdClass = ClassesRootDefault(std::wstring(entry.progId) + L"\\CLSID");
  if (!otherWidth && (progIdClass.empty() || _wcsicmp(progIdClass.c_str(), clsid.c_str()) == 0)) {
    const HRESULT hr = DeleteTree(entry.progId);
    if (SUCCEEDED(result)) result = hr;
  }
  return result;
}

}  // namespace

ComPtr<IClassFactory> MakeClassFactory(Creator create, bool holdsModule) {
  return Make<ClassFactory>(std::move(create), holdsModule);
}

HRESULT GetClassObject(const Server& server, REFCLSID clsid, REFIID iid, void** object) noexcept {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  for (const ServerClass& entry : server.classes) {
    if (*entry.clsid == clsid) {
      return Boundary(HresultOnly{}, [&] {
        // QueryInterface takes the caller's reference before the temporary pointer drops its own;
        // if iid is refused, the factory goes with the temporary.
        return MakeClassFactory(entry.create, server.factoryHoldsModule)->QueryInterface(iid, object);
      });
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadNow(const Server& server) noexcept {
  if (ModuleRefs() != 0) return S_FALSE;
  // Runs at each S_OK answer, and COM may ask more than once, so the hook must bear being called
  // again.
  if (server.unloading != nullptr) server.unloading();
  return S_OK;
}

HRESULT RegisterServer(const Server& server) noexcept {
  const HRESULT hr = Boundary(HresultOnly{}, [&] {
    for (const ServerLibrary& library : server.libraries) RegisterLibrary(library);
    for (const ServerClass& entry : server.classes) RegisterServerClass(entry);
    return S_OK;
  });
  // Undoes the whole table, not just the entries reached. The result of the undo is dropped, so
  // the caller sees why registration failed.
  if (FAILED(hr)) UnregisterServer(server);
  return hr;
}

HRESULT UnregisterServer(const Server& server) noexcept {
  return Boundary(HresultOnly{}, [&] {
    HRESULT result = S_OK;
    bool otherWidth = false;
    for (const ServerClass& entry : server.classes) {
      bool thisOne = false;
      const HRESULT hr = UnregisterServerClass(entry, thisOne);
      otherWidth = otherWidth || thisOne;
      if (SUCCEEDED(result)) result = hr;
    }
    for (const ServerLibrary& library : server.libraries) {
      const HRESULT hr = UnregisterLibrary(library, otherWidth);
      if (SUCCEEDED(result)) result = hr;
    }
    return result;
  });
}

std::wstring ClassesRootDefault(const std::wstring& path) {
  UniqueKey key;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return {};
  wchar_t value[80] = {};
  DWORD size = sizeof(value) - sizeof(wchar_t);
  DWORD type = 0;
  if (::RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return {};
  }
  return value;
}

}  // namespace kdr::win32
