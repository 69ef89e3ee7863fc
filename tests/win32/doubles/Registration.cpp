// Registration of the doubles in the test process.
#include "tests/win32/doubles/Registration.h"

#include "base/win32/Server.h"
#include "tests/win32/support/WinTestSupport.h"

namespace kdr::test::win32 {

using kdr::win32::ThrowIfFailed;

namespace {

using winsupport::GuidText;
using winsupport::Key;

// Registry functions answer with Win32 codes, which are positive and would pass as success if
// taken for an HRESULT. Access denied, 5, becomes 0x80070005 and throws.
void Check(LSTATUS status) {
  if (status != ERROR_SUCCESS) ThrowIfFailed(HRESULT_FROM_WIN32(static_cast<DWORD>(status)));
}

void WriteDefault(const std::wstring& path, const std::wstring& value) {
  Key key;
  Check(::RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr));
  // A null name means the key's default value. The size is in bytes and counts the closing null:
  // 38 characters give (38 + 1) * 2 = 78.
  Check(::RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
}

}  // namespace

// Notes what exists before writing, because the destructor chooses between three ways back:
// rewrite the old value, delete only the CLSID key, or delete the whole id.
ScopedProgId::ScopedProgId(std::wstring progId, REFCLSID clsid) : m_ProgId(std::move(progId)) {
  Key existing;
  m_KeyExisted = ::RegOpenKeyExW(HKEY_CLASSES_ROOT, m_ProgId.c_str(), 0, KEY_READ, existing.put()) == ERROR_SUCCESS;
  if (m_KeyExisted) {
    wchar_t value[64] = {};
    LONG size = sizeof(value);
    m_ValueExisted = ::RegQueryValueW(existing.get(), L"CLSID", value, &size) == ERROR_SUCCESS;
    if (m_ValueExisted) m_Previous = value;
  }
  WriteDefault(m_ProgId + L"\\CLSID", GuidText(clsid));
}

ScopedProgId::~ScopedProgId() {
  if (m_ValueExisted) {
    // WriteDefault throws on failure, and an exception leaving a destructor would end the test
    // process.
    IgnoringFailure([&] { WriteDefault(m_ProgId + L"\\CLSID", m_Previous); });
  } else if (m_KeyExisted) {
    ::RegDeleteKeyW(HKEY_CLASSES_ROOT, (m_ProgId + L"\\CLSID").c_str());
  } else {
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, m_ProgId.c_str());
  }
}

// ---- Class factory -------------------------------------------------------------------

ClassRegistration::ClassRegistration(REFCLSID clsid, Create create) : m_Create(std::move(create)) {
  // The registration outlives COM's hold on the factory: it revokes before it goes.
  const auto factory =
      kdr::win32::MakeClassFactory([this](REFIID iid, void** object) { return CreateInstance(iid, object); }, false);
  // REGCLS_MULTIPLEUSE lets one registration serve any number of creations.
  ThrowIfFailed(::CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_Cookie));
}

ClassRegistration::~ClassRegistration() { ::CoRevokeClassObject(m_Cookie); }

// Counts the attempt first, so creations includes refused ones. Only a failure code in
// failCreation takes effect; S_FALSE would still create the object.
HRESULT ClassRegistration::CreateInstance(REFIID iid, void** object) {
  ++creations;
  if (FAILED(failCreation)) return failCreation;
  return m_Create(iid, object);
}

}  // namespace kdr::test::win32
