// Registration of the doubles in the test process.
#include "tests/win32/doubles/Registration.h"

#include "base/win32/Boundary.h"
#include "tests/win32/support/WinTestSupport.h"

namespace kdr::test::win32 {

using kdr::win32::ThrowIfFailed;

namespace {

using winsupport::Key;

void Check(LSTATUS status) {
  if (status != ERROR_SUCCESS) ThrowIfFailed(HRESULT_FROM_WIN32(static_cast<DWORD>(status)));
}

void WriteDefault(const std::wstring& path, const std::wstring& value) {
  Key key;
  Check(::RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr));
  Check(::RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
}

std::wstring GuidText(REFGUID guid) {
  wchar_t text[40] = {};
  ::StringFromGUID2(guid, text, 40);
  return text;
}

}  // namespace

ComApartment::ComApartment() {
  ThrowIfFailed(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  initialized_ = true;
}

ComApartment::~ComApartment() {
  if (initialized_) ::CoUninitialize();
}

ScopedProgId::ScopedProgId(std::wstring progId, REFCLSID clsid) : progId_(std::move(progId)) {
  Key existing;
  keyExisted_ = ::RegOpenKeyExW(HKEY_CLASSES_ROOT, progId_.c_str(), 0, KEY_READ, existing.put()) == ERROR_SUCCESS;
  if (keyExisted_) {
    wchar_t value[64] = {};
    LONG size = sizeof(value);
    valueExisted_ = ::RegQueryValueW(existing.get(), L"CLSID", value, &size) == ERROR_SUCCESS;
    if (valueExisted_) previous_ = value;
  }
  WriteDefault(progId_ + L"\\CLSID", GuidText(clsid));
}

ScopedProgId::~ScopedProgId() {
  if (valueExisted_) {
    IgnoringFailure([&] { WriteDefault(progId_ + L"\\CLSID", previous_); });
  } else if (keyExisted_) {
    ::RegDeleteKeyW(HKEY_CLASSES_ROOT, (progId_ + L"\\CLSID").c_str());
  } else {
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, progId_.c_str());
  }
}

// ---- Class factory -------------------------------------------------------------------

class ClassRegistration::Factory final : public IClassFactory {
 public:
  explicit Factory(ClassRegistration& owner) : owner_(owner) {}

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
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return owner_.CreateInstance(iid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  ~Factory() = default;
  ClassRegistration& owner_;  // the registration outlives COM's hold: it revokes before it goes
  ULONG references_ = 1;
};

ClassRegistration::ClassRegistration(REFCLSID clsid, Create create) : create_(std::move(create)) {
  ComPtr<IClassFactory> factory;
  *factory.GetAddressOf() = new Factory(*this);  // takes its one count (mingw's Attach would add one)
  ThrowIfFailed(::CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_));
}

ClassRegistration::~ClassRegistration() { ::CoRevokeClassObject(cookie_); }

HRESULT ClassRegistration::CreateInstance(REFIID iid, void** object) {
  ++creations;
  if (FAILED(failCreation)) return failCreation;
  return kdr::win32::Boundary(kdr::win32::HresultOnly{}, [&] { return create_(iid, object); });
}

}  // namespace kdr::test::win32
