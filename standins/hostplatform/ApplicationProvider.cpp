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

  HRESULT STDMETHODCALLTYPE Reserved03() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved04() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved05() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved06() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved07() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved08() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved09() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved12() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved13() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved15() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved16() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved20() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved21() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved22() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved23() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved24() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved25() override { return E_NOTIMPL; }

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
