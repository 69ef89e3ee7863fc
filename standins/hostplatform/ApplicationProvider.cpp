// The application provider: one object per process through which the host
// makes its application current and the component finds it.
#include <mutex>

#include "base/win32/Boundary.h"
#include "base/win32/Object.h"
#include "standins/hostplatform/Services.h"

#include "HostPlatform.h"

namespace kdr::standins::hostplatform {
namespace {

using kdr::win32::ComPtr;
using kdr::win32::Dual;
using kdr::win32::StaticObject;

// Never deleted: every creation hands out this one object. Its counts hold
// the DLL, and so does a registered application, so that the registration
// outlives every client's release of the provider.
class ApplicationProvider final
    : public StaticObject<ApplicationProvider, Dual<IApplicationProvider>, ISupportErrorInfo> {
 public:
  ApplicationProvider() = default;
  // Only at the DLL's unload or the process's end. At the end of the process
  // the host's application may be gone already, so a registration still
  // standing then is left, not released.
  ~ApplicationProvider() { static_cast<void>(m_Application.Detach()); }

  void* Interface(REFIID iid) {
    if (iid == IID_IDispatch || iid == IID_IApplicationProvider) return static_cast<IApplicationProvider*>(this);
    if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
    return nullptr;
  }

  // The application replaces any other; null is refused (RevokeApplication
  // is the way to have none).
  HRESULT STDMETHODCALLTYPE RegisterApplication(IHostApplication* application) override {
    if (application == nullptr) return E_POINTER;
    ComPtr<IHostApplication> previous;
    {
      const std::lock_guard<std::mutex> lock(m_Mutex);
      if (!m_Application) kdr::win32::AddModuleRef();
      previous.Swap(m_Application);  // not a move: mingw's ComPtr copies on move assignment
      m_Application = application;
    }
    return S_OK;  // previous goes here, outside the lock: its release may call back
  }
  HRESULT STDMETHODCALLTYPE RevokeApplication() override {
    ComPtr<IHostApplication> previous;
    {
      const std::lock_guard<std::mutex> lock(m_Mutex);
      if (m_Application) kdr::win32::ReleaseModuleRef();
      previous.Swap(m_Application);
    }
    return S_OK;
  }

#define KDR_RESERVED(n) \
  HRESULT STDMETHODCALLTYPE Reserved##n() override { return E_NOTIMPL; }
  KDR_RESERVED(03)
  KDR_RESERVED(04) KDR_RESERVED(05) KDR_RESERVED(06) KDR_RESERVED(07) KDR_RESERVED(08) KDR_RESERVED(09) KDR_RESERVED(10)
      KDR_RESERVED(11) KDR_RESERVED(12) KDR_RESERVED(13) KDR_RESERVED(14) KDR_RESERVED(15) KDR_RESERVED(16)
          KDR_RESERVED(17) KDR_RESERVED(18) KDR_RESERVED(19) KDR_RESERVED(20) KDR_RESERVED(21) KDR_RESERVED(22)
              KDR_RESERVED(23) KDR_RESERVED(24) KDR_RESERVED(25)
#undef KDR_RESERVED

      // None current is no failure: null and S_OK.
      HRESULT STDMETHODCALLTYPE CurrentApplication(IHostApplication** application) override {
    if (application == nullptr) return E_POINTER;
    const std::lock_guard<std::mutex> lock(m_Mutex);
    *application = nullptr;
    return m_Application ? m_Application.CopyTo(application) : S_OK;
  }

  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == IID_IApplicationProvider ? S_OK : S_FALSE;
  }

 private:
  std::mutex m_Mutex;
  ComPtr<IHostApplication> m_Application;
};

}  // namespace

HRESULT CreateApplicationProvider(REFIID iid, void** object) noexcept {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  return kdr::win32::Boundary(kdr::win32::HresultOnly{}, [&] {
    static ApplicationProvider provider;  // the one of the process, made at the first creation
    return provider.QueryInterface(iid, object);
  });
}

}  // namespace kdr::standins::hostplatform
