// The host platform's services (error reports, the application provider, the
// resource-library locator), called through their own interfaces.
#include "host/win32/Win32Host.h"

#include "base/win32/Com.h"
#include "HostPlatform.h"

namespace kdr::host::win32 {

using kdr::win32::Bstr;
using kdr::win32::ComPtr;
using kdr::win32::ThrowIfFailed;

namespace {

// Services and controls may be in-process servers or run in a process of
// their own; either way the caller sees the same interface.
constexpr DWORD kServerContext = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;

// The creation failures that mean "this piece is not installed".
bool IsNotInstalled(HRESULT hr) {
  return hr == REGDB_E_CLASSNOTREG || hr == CO_E_CLASSSTRING || hr == CLASS_E_CLASSNOTAVAILABLE ||
         hr == CO_E_SERVER_EXEC_FAILURE || hr == CO_E_APPNOTFOUND || hr == REGDB_E_READREGDB ||
         hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
}

void ThrowCreationFailure(HRESULT hr) {
  if (IsNotInstalled(hr)) Raise(err::kCannotCreateObject);
  ThrowIfFailed(hr);
}

// The by-reference slot of an owned BSTR holding text: the callee may free
// and replace what it holds, the owner frees whatever is left.
BSTR* Slot(Bstr& owner, const std::wstring& text) {
  BSTR* slot = owner.put();
  *slot = Bstr(text).Release();
  return slot;
}

class Win32ErrorReporter final : public ErrorReporter {
 public:
  explicit Win32ErrorReporter(ComPtr<IErrorReporter> service) : m_Service(std::move(service)) {}

  void ReportError(const std::wstring& source, const std::wstring& description, const std::wstring& helpFile,
                   std::int32_t helpContext, std::int32_t number, const std::wstring& location, std::int32_t style,
                   std::int32_t reserved, bool modal) override {
    // Arguments 3 to 9 are by reference: the service gets copies, and
    // whatever it leaves in them is freed and not read back.
    Bstr sourceText(source);
    Bstr descriptionText(description);
    Bstr helpFileText, locationText;
    BSTR* helpFileRef = Slot(helpFileText, helpFile);
    BSTR* locationRef = Slot(locationText, location);
    LONG contextRef = helpContext;
    LONG numberRef = number;
    LONG styleRef = style;
    LONG reservedRef = reserved;
    VARIANT_BOOL modalRef = modal ? VARIANT_TRUE : VARIANT_FALSE;
    LONG result = 0;
    const HRESULT hr = m_Service->ReportError(sourceText.get(), descriptionText.get(), helpFileRef, &contextRef,
                                              &numberRef, locationRef, &styleRef, &reservedRef, &modalRef, &result);
    ThrowIfFailed(hr);
  }

 private:
  ComPtr<IErrorReporter> m_Service;
};

class Win32ApplicationProvider final : public ApplicationProvider {
 public:
  explicit Win32ApplicationProvider(ComPtr<IApplicationProvider> provider) : m_Provider(std::move(provider)) {}

  std::shared_ptr<HostApplication> CurrentApplication() override {
    ComPtr<IHostApplication> application;
    ThrowIfFailed(m_Provider->CurrentApplication(application.put()));
    return WrapHostApplication(application.Get());
  }

 private:
  ComPtr<IApplicationProvider> m_Provider;
};

class Win32ResourceLibraryLocator final : public ResourceLibraryLocator {
 public:
  explicit Win32ResourceLibraryLocator(ComPtr<IResourceLibraryLocator> locator) : m_Locator(std::move(locator)) {}

  void SetBaseName(const std::wstring& value) override {
    Bstr text(value);
    ThrowIfFailed(m_Locator->put_BaseName(text.get()));
  }
  std::wstring LibraryFileName() override {
    Bstr text;
    ThrowIfFailed(m_Locator->get_LibraryFileName(text.put()));
    return text.str();
  }
  void SetLibraryFolder(const std::wstring& value) override {
    Bstr text(value);
    ThrowIfFailed(m_Locator->put_LibraryFolder(text.get()));
  }

 private:
  ComPtr<IResourceLibraryLocator> m_Locator;
};

}  // namespace

void CreateHostObject(REFCLSID clsid, REFIID iid, void** object) {
  *object = nullptr;
  const HRESULT hr = ::CoCreateInstance(clsid, nullptr, kServerContext, iid, object);
  if (FAILED(hr) || *object == nullptr) ThrowCreationFailure(FAILED(hr) ? hr : E_NOINTERFACE);
}

CLSID ClassOfProgId(const wchar_t* progId) {
  CLSID clsid{};
  const HRESULT hr = ::CLSIDFromProgID(progId, &clsid);
  if (FAILED(hr)) ThrowCreationFailure(hr);
  return clsid;
}

std::shared_ptr<ErrorReporter> Win32HostPlatform::CreateErrorReporter() {
  return std::make_shared<Win32ErrorReporter>(
      CreateHostObject<IErrorReporter>(CLSID_ErrorReporter, IID_IErrorReporter));
}

std::shared_ptr<ApplicationProvider> Win32HostPlatform::CreateApplicationProvider() {
  return std::make_shared<Win32ApplicationProvider>(
      CreateHostObject<IApplicationProvider>(CLSID_ApplicationProvider, IID_IApplicationProvider));
}

std::unique_ptr<ResourceLibraryLocator> Win32HostPlatform::CreateResourceLibraryLocator() {
  return std::make_unique<Win32ResourceLibraryLocator>(
      CreateHostObject<IResourceLibraryLocator>(CLSID_ResourceLibraryLocator, IID_IResourceLibraryLocator));
}

}  // namespace kdr::host::win32
