// The COM object CFileNew.
#include "component/win32/CFileNewObject.h"

#include <memory>

#include "base/win32/Boundary.h"
#include "base/win32/Object.h"
#include "base/win32/Server.h"
#include "component/CFileNew.h"
#include "component/win32/Win32Platform.h"
#include "host/win32/Win32Host.h"
#include "kdrFileNew412.h"

namespace kdr::win32 {

namespace {

// The host always sees S_OK from a member: the core reports each failure of
// its own (through the module's report service) and returns. Only what
// escapes the core, the COM layer's own allocations, reaches the boundary,
// and answers as an HRESULT.
constexpr HresultOnly kMemberPolicy{};

class CFileNewObject final : public Object<CFileNewObject, Dual<_CFileNew>> {
 public:
  CFileNewObject() : m_FileNew(std::make_unique<CFileNew>(ComponentModule())) {}

  void* Interface(REFIID iid) {
    return iid == IID_IDispatch || iid == IID__CFileNew ? static_cast<_CFileNew*>(this) : nullptr;
  }

  HRESULT STDMETHODCALLTYPE Command_Initialize(IDispatch** basicCmd) override {
    return Boundary(kMemberPolicy, [&] {
      m_FileNew->Command_Initialize(host::win32::WrapHostCommand(basicCmd != nullptr ? *basicCmd : nullptr));
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_HelpFileName(BSTR* value) override {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return Boundary(kMemberPolicy, [&] {
      *value = NewBstr(m_FileNew->HelpFileName());
      return S_OK;
    });
  }

 private:
  friend Object;
  ~CFileNewObject() = default;  // Class_Terminate runs here

  std::unique_ptr<CFileNew> m_FileNew;
};

}  // namespace

HRESULT CreateCFileNew(REFIID iid, void** object) noexcept { return Create<CFileNewObject>(iid, object); }

}  // namespace kdr::win32
