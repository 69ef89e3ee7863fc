// The resource-library locator: completes a folder and a base name into the
// file name of the language resource library for the user's language.
//
// The rule of LibraryFileName:
//   LibraryFolder & "\" & BaseName & <code> & ".dll"
// where <code> is the three-letter code of the primary language of the
// user's default locale (GetUserDefaultLCID): "DEU" for German, "JPN" for
// Japanese, "ENU" for English and for every other language. When no file of
// that name exists, the English one ("ENU") is named instead, whether it
// exists or not (a caller's load of it then fails and says so). No "\" is
// added after a folder that already ends in one, and an empty folder gives
// the bare file name. The name is composed afresh at every read, so it
// follows the files as they are then.
#include <string>

#include "base/win32/Boundary.h"
#include "base/win32/Object.h"
#include "base/win32/Server.h"
#include "standins/hostplatform/Services.h"

#include "HostPlatform.h"

namespace kdr::standins::hostplatform {
namespace {

using kdr::win32::AutomationError;
using kdr::win32::Boundary;
using kdr::win32::Dual;
using kdr::win32::Object;
using kdr::win32::Text;

constexpr wchar_t kSource[] = L"HostPlatform.ResourceLibraryLocator";
constexpr wchar_t kFallbackCode[] = L"ENU";

const wchar_t* LanguageCode(LANGID language) {
  switch (PRIMARYLANGID(language)) {
    case LANG_GERMAN:
      return L"DEU";
    case LANG_JAPANESE:
      return L"JPN";
    default:
      return kFallbackCode;  // English and every language without a library of its own
  }
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring LibraryFileName(const std::wstring& folder, const std::wstring& baseName, LANGID language) {
  std::wstring prefix = folder;
  if (!prefix.empty() && prefix.back() != L'\\' && prefix.back() != L'/') prefix += L'\\';
  prefix += baseName;
  const std::wstring preferred = prefix + LanguageCode(language) + L".dll";
  if (FileExists(preferred)) return preferred;
  return prefix + kFallbackCode + L".dll";
}

class ResourceLibraryLocator final
    : public Object<ResourceLibraryLocator, Dual<IResourceLibraryLocator>, ISupportErrorInfo> {
 public:
  ResourceLibraryLocator() = default;

  void* Interface(REFIID iid) {
    if (iid == IID_IDispatch || iid == IID_IResourceLibraryLocator) return static_cast<IResourceLibraryLocator*>(this);
    if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
    return nullptr;
  }

  HRESULT STDMETHODCALLTYPE get_BaseName(BSTR* value) override { return Get(m_BaseName, value); }
  HRESULT STDMETHODCALLTYPE put_BaseName(BSTR value) override { return Put(m_BaseName, value); }
  HRESULT STDMETHODCALLTYPE get_LibraryFileName(BSTR* value) override {
    return Call([&] {
      if (value == nullptr) return E_POINTER;
      *value = kdr::win32::NewBstr(LibraryFileName(m_Folder, m_BaseName, LANGIDFROMLCID(::GetUserDefaultLCID())));
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_LibraryFolder(BSTR* value) override { return Get(m_Folder, value); }
  HRESULT STDMETHODCALLTYPE put_LibraryFolder(BSTR value) override { return Put(m_Folder, value); }

  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == IID_IResourceLibraryLocator ? S_OK : S_FALSE;
  }

 private:
  friend Object;
  ~ResourceLibraryLocator() = default;

  template <class Body>
  static HRESULT Call(Body&& body) noexcept {
    return Boundary(AutomationError{IID_IResourceLibraryLocator, kSource}, std::forward<Body>(body));
  }
  static HRESULT Get(const std::wstring& field, BSTR* value) {
    return Call([&] {
      if (value == nullptr) return E_POINTER;
      *value = kdr::win32::NewBstr(field);
      return S_OK;
    });
  }
  static HRESULT Put(std::wstring& field, BSTR value) {
    return Call([&] {
      field = Text(value);
      return S_OK;
    });
  }

  std::wstring m_BaseName;
  std::wstring m_Folder;
};

}  // namespace

HRESULT CreateResourceLibraryLocator(REFIID iid, void** object) noexcept {
  return kdr::win32::Create<ResourceLibraryLocator>(iid, object);
}

}  // namespace kdr::standins::hostplatform
