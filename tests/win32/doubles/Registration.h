// Registration of the doubles in the test process: an apartment for the test,
// class factories registered with COM, and programmatic ids written under
// HKEY_CLASSES_ROOT for the test's duration.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/win32/doubles/ComDoubles.h"

namespace kdr::test::win32 {

// A single-threaded apartment for the scope, as the host's UI thread has; a
// test whose thread cannot have one fails.
class ComApartment : public kdr::win32::ComApartment {
 public:
  ComApartment() { kdr::win32::ThrowIfFailed(status()); }
};

// HKEY_CLASSES_ROOT\<progId>\CLSID naming clsid for the scope; what was
// there before is put back afterwards. (Wine looks for classes under
// HKEY_CLASSES_ROOT only.)
class ScopedProgId {
 public:
  ScopedProgId(std::wstring progId, REFCLSID clsid);
  ~ScopedProgId();
  ScopedProgId(const ScopedProgId&) = delete;
  ScopedProgId& operator=(const ScopedProgId&) = delete;

 private:
  std::wstring m_ProgId;
  bool m_KeyExisted = false;
  bool m_ValueExisted = false;
  std::wstring m_Previous;
};

// A class factory registered with CoRegisterClassObject for the scope.
// create makes the object for one CreateInstance.
class ClassRegistration {
 public:
  using Create = std::function<HRESULT(REFIID iid, void** object)>;
  ClassRegistration(REFCLSID clsid, Create create);
  ~ClassRegistration();
  ClassRegistration(const ClassRegistration&) = delete;
  ClassRegistration& operator=(const ClassRegistration&) = delete;

  int creations = 0;            // CreateInstance calls
  HRESULT failCreation = S_OK;  // switch: CreateInstance answers this instead

 private:
  HRESULT CreateInstance(REFIID iid, void** object);
  Create m_Create;
  DWORD m_Cookie = 0;
};

// The class of double T, registered (and its programmatic id, if given) for
// the scope; every object it hands out is kept in created.
template <class T>
class RegisteredDouble {
 public:
  using Maker = std::function<ComPtr<T>()>;
  RegisteredDouble(
      REFCLSID clsid, const wchar_t* progId = nullptr, Maker make = [] { return Make<T>(); })
      : m_Make(std::move(make)),
        m_ProgId(progId ? std::make_unique<ScopedProgId>(progId, clsid) : nullptr),
        m_Registration(clsid, [this](REFIID iid, void** object) {
          ComPtr<T> made = m_Make();
          created.push_back(made);
          return made->QueryInterface(iid, object);
        }) {}

  // The last object handed out (kept alive by created), or null.
  T* Last() const { return created.empty() ? nullptr : created.back().Get(); }
  ClassRegistration& Registration() { return m_Registration; }

  std::vector<ComPtr<T>> created;

 private:
  Maker m_Make;
  std::unique_ptr<ScopedProgId> m_ProgId;
  ClassRegistration m_Registration;
};

}  // namespace kdr::test::win32
