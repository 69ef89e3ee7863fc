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

// The COM count is the command object's life: the host's references and a
// hold for each call of the command object under way (its members and its
// dialog's event handlers), so that a host that lets go of its last
// reference from inside one of them loses the object only once the last has
// returned.
class CFileNewObject final : public Object<CFileNewObject, Dual<_CFileNew>>, private KeepAlive {
 public:
  CFileNewObject() : m_FileNew(std::make_unique<CFileNew>(ComponentModule(), static_cast<KeepAlive*>(this))) {}

  void* Interface(REFIID iid) {
    return iid == IID_IDispatch || iid == IID__CFileNew ? static_cast<_CFileNew*>(this) : nullptr;
  }

  HRESULT STDMETHODCALLTYPE Command_Initialize(IDispatch** basicCmd) override {
    const ComPtr<_CFileNew> keepAlive(this);  // as Invoke does for a call by member id
    return Boundary(kMemberPolicy, [&] {
      m_FileNew->Command_Initialize(host::win32::WrapHostCommand(basicCmd != nullptr ? *basicCmd : nullptr));
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_HelpFileName(BSTR* value) override {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    const ComPtr<_CFileNew> keepAlive(this);
    return Boundary(kMemberPolicy, [&] {
      *value = NewBstr(m_FileNew->HelpFileName());
      return S_OK;
    });
  }

 private:
  friend Object;
  // Class_Terminate runs here; the dialog's handlers it runs hold nothing.
  ~CFileNewObject() {
    m_Ending = true;
    m_FileNew.reset();
  }

  void BeginCall() noexcept override {
    if (!m_Ending) AddRef();
  }
  void EndCall() noexcept override {
    if (!m_Ending) Release();
  }

  bool m_Ending = false;
  std::unique_ptr<CFileNew> m_FileNew;
};

}  // namespace

HRESULT CreateCFileNew(REFIID iid, void** object) noexcept { return Create<CFileNewObject>(iid, object); }

}  // namespace kdr::win32
