// The class factory, the unload test and registration of a host platform DLL.
#include "base/win32/ServerModule.h"

#include <string>

namespace kdr::platform::com {

using kdr::win32::ComBoundary;
using kdr::win32::ThrowIfFailed;

namespace {

// Answers the COM entry points of a DLL from a constant table. GetClassObject matches a CLSID and
// makes a factory that refers to the table entry and calls its create function; CanUnloadNow looks
// only at the module-wide count, which LockServer changes. Registration writes the type libraries,
// then the classes, and throws out of the helpers at the first failure, whereupon RegisterServer
// runs the removal over the whole table. Removal collects HRESULTs, goes on past failures and
// takes missing keys for success, which is what makes it usable as the undo.
class ClassFactory final : public Object<ClassFactory, IClassFactory> {
 public:
  explicit ClassFactory(const ServerClass& entry) : entry_(entry) {}

  void* Interface(REFIID iid) { return iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Aggregation is refused before create is called, as create has no parameter for an outer
    // object.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return entry_.create(iid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    // TRUE and FALSE must come in pairs; ReleaseModuleRef stops at zero, so a surplus FALSE does
    // not drive the count negative.
    if (lock) kdr::win32::AddModuleRef();
    else kdr::win32::ReleaseModuleRef();
    return S_OK;
  }

 private:
  friend Object;
  ~ClassFactory() = default;

  // A reference, not a copy: the table must outlive every factory, and a client may keep one long
  // after GetClassObject has returned.
  const ServerClass& entry_;
};

// An open registry key, closed on every path.
class RegKey {
 public:
  RegKey() = default;
  ~RegKey() {
    // The key is still null when the open or create call failed, and then there is nothing to
    // close.
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  // Two copies would close the same handle twice.
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  HKEY get() const { return key_; }
  // For the out parameter of one open or create call; a second use would overwrite the handle
  // without closing it.
  HKEY* put() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

void Check(LSTATUS status) {
  // Wraps the Win32 code as a failing HRESULT before throwing: 5, access denied, becomes
  // 0x80070005.
  if (status != ERROR_SUCCESS) ThrowIfFailed(HRESULT_FROM_WIN32(static_cast<DWORD>(status)));
}

void SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
  // REG_SZ data is measured in bytes with its null: "Apartment" takes (9 + 1) * 2 = 20.
  Check(::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
}

// HKCR\path with its default value and, if named, one more value.
void WriteKey(const std::wstring& path, const std::wstring& value, const wchar_t* name = nullptr,
              const std::wstring& named = {}) {
  RegKey key;
  // Asks for no more than the right to set values, which is all that SetText needs.
  Check(::RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                          nullptr, key.put(), nullptr));
  SetText(key.get(), nullptr, value);
  if (name != nullptr) SetText(key.get(), name, named);
}

// The default value of HKCR\path, or "" when there is none.
std::wstring ReadDefault(const std::wstring& path) {
  RegKey key;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return {};
  wchar_t value[64] = {};
  // 128 bytes less 2 for a null that is never overwritten: the value may be stored without one,
  // and the return below reads up to the null.
  DWORD size = sizeof(value) - sizeof(wchar_t);
  DWORD type = 0;
  if (::RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return {};
  }
  return value;
}

std::wstring GuidText(REFGUID guid) {
  // Room for the 38 characters of a braced GUID and its null.
  wchar_t text[40] = {};
  ::StringFromGUID2(guid, text, 40);
  return text;
}

HRESULT DeleteTree(const std::wstring& path) {
  // Takes the subkeys along, so deleting a class's CLSID key also removes InprocServer32, ProgID,
  // TypeLib and VERSION.
  const LSTATUS status = ::RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK
                                                                    : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

std::wstring LibraryPath(int resource) {
  std::wstring path = kdr::win32::ThisModulePath();
  // The loader takes a trailing \number as the resource to open; without one it opens the first
  // library, so number 1 needs no suffix.
  if (resource != 1) path += L"\\" + std::to_wstring(resource);
  return path;
}

// Registered under the path with its resource number: registering through
// LoadTypeLibEx would record the bare DLL path (Wine does), which names the
// first library only.
void RegisterLibrary(const ServerLibrary& library) {
  std::wstring path = LibraryPath(library.resource);
  ComPtr<ITypeLib> loaded;
  ThrowIfFailed(::LoadTypeLibEx(path.c_str(), REGKIND_NONE, loaded.GetAddressOf()));
  std::wstring folder = kdr::win32::ThisModuleFolder();
  // The path passed here is the one recorded, so it must carry the resource number. The strings
  // are local and not const because the call takes writable pointers.
  ThrowIfFailed(::RegisterTypeLib(loaded.Get(), path.data(), folder.data()));
}

HRESULT UnregisterLibrary(const ServerLibrary& library) {
  ComPtr<ITypeLib> loaded;
  HRESULT hr = ::LoadTypeLibEx(LibraryPath(library.resource).c_str(), REGKIND_NONE, loaded.GetAddressOf());
  if (FAILED(hr)) return hr;
  TLIBATTR* attributes = nullptr;
  hr = loaded->GetLibAttr(&attributes);
  if (FAILED(hr)) return hr;
  // Copied because ReleaseTLibAttr frees the structure, while the call below still needs its five
  // fields.
  const TLIBATTR copy = *attributes;
  loaded->ReleaseTLibAttr(attributes);
  hr = ::UnRegisterTypeLib(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid, copy.syskind);
  // Not registered (any more) is what we want.
  return hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_LIBNOTREGISTERED ? S_OK : hr;
}

void RegisterServerClass(const ServerClass& entry) {
  const std::wstring clsid = GuidText(*entry.clsid);
  const std::wstring key = L"CLSID\\" + clsid;
  WriteKey(key, entry.name);
  // The default value is the file COM loads for the class; the threading model sits beside it as a
  // named value.
  WriteKey(key + L"\\InprocServer32", kdr::win32::ThisModulePath(), L"ThreadingModel", L"Apartment");
  WriteKey(key + L"\\ProgID", entry.progId);
  WriteKey(key + L"\\TypeLib", GuidText(*entry.library));
  WriteKey(key + L"\\VERSION", L"1.0");
  WriteKey(entry.progId, entry.name);
  // Written last; until it is there, ReadDefault gives an empty text for this id and removal
  // treats the id as ours.
  WriteKey(std::wstring(entry.progId) + L"\\CLSID", clsid);
}

HRESULT UnregisterServerClass(const ServerClass& entry) {
  const std::wstring clsid = GuidText(*entry.clsid);
  HRESULT result = DeleteTree(L"CLSID\\" + clsid);
  // Another server may have taken the programmatic id since: leave it then.
  const std::wstring progIdClass = ReadDefault(std::wstring(entry.progId) + L"\\CLSID");
  // If the id now leads to another GUID, only the CLSID tree deleted above goes and the id's keys
  // stay.
  if (progIdClass.empty() || _wcsicmp(progIdClass.c_str(), clsid.c_str()) == 0) {
    const HRESULT hr = DeleteTree(entry.progId);
    if (SUCCEEDED(result)) result = hr;
  }
  return result;
}

}  // namespace

HRESULT GetClassObject(const Server& server, REFCLSID clsid, REFIID iid, void** object) noexcept {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  for (const ServerClass& entry : server.classes) {
    if (*entry.clsid == clsid) {
      // Each call makes a new factory. Making it can throw, hence the boundary; a refused iid
      // comes back as the result of QueryInterface.
      return ComBoundary([&] { return Make<ClassFactory>(entry)->QueryInterface(iid, object); });
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// Zero means no counted object and no lock is left.
HRESULT CanUnloadNow() noexcept { return kdr::win32::ModuleRefs() == 0 ? S_OK : S_FALSE; }

HRESULT RegisterServer(const Server& server) noexcept {
  const HRESULT hr = ComBoundary([&] {
    for (const ServerLibrary& library : server.libraries) RegisterLibrary(library);
    for (const ServerClass& entry : server.classes) RegisterServerClass(entry);
    return S_OK;
  });
  // hr is kept from before the undo, whose own result is ignored.
  if (FAILED(hr)) UnregisterServer(server);
  return hr;
}

HRESULT UnregisterServer(const Server& server) noexcept {
  return ComBoundary([&] {
    HRESULT result = S_OK;
    for (const ServerClass& entry : server.classes) {
      const HRESULT hr = UnregisterServerClass(entry);
      // Keeps the first failure: with results S_OK, E_ACCESSDENIED and S_OK the caller gets
      // E_ACCESSDENIED, though all three entries were tried.
      if (SUCCEEDED(result)) result = hr;
    }
    for (const ServerLibrary& library : server.libraries) {
      const HRESULT hr = UnregisterLibrary(library);
      if (SUCCEEDED(result)) result = hr;
    }
    return result;
  });
}

}  // namespace kdr::platform::com
