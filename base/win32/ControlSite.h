// What a form's container hands the controls it holds, for the controls
// that ask for it: a client site that answers the ambient properties a
// control reads at run time and the minimum of IOleControlSite, the call to
// IPersistStreamInit::InitNew before first use, and IOleObject::Close with
// the site taken back when the control goes. A control that offers none of
// these interfaces is left alone.
#pragma once

#include "base/win32/Object.h"

namespace kdr::win32 {

// The site of one control on a window: the ambient properties UserMode
// (True), UIDead, ShowHatching, ShowGrabHandles and MessageReflect (False),
// LocaleID (the user's), Font (the window's own, else the system's GUI
// font), BackColor and ForeColor (the dialog's system colours); any other
// is DISP_E_MEMBERNOTFOUND, which tells a control to take its default.
class ControlSite final : public Object<ControlSite, IOleClientSite, IOleControlSite, IDispatch> {
 public:
  explicit ControlSite(HWND window) : m_Window(window) {}

  void* Interface(REFIID iid);

  // IOleClientSite: a site with no document around it.
  HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override;
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleControlSite: what a site without in-place activation can answer.
  HRESULT STDMETHODCALLTYPE OnControlInfoChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockInPlaceActive(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetExtendedControl(IDispatch** control) override;
  HRESULT STDMETHODCALLTYPE TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE OnFocus(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ShowPropertyFrame() override { return E_NOTIMPL; }

  // IDispatch: the ambient properties, by member id or by name.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                   UINT*) override;

 private:
  friend Object;
  ~ControlSite() = default;

  HRESULT AmbientFont(VARIANT* result) const;

  HWND m_Window;
};

// A control held as a container holds it, for the owner's lifetime: on
// creation the site (first where the control asks for that, else after) and
// InitNew; when it goes, Close and the site taken back. Throws the control's
// failure when it refuses the site or the initialisation.
class SitedControl {
 public:
  SitedControl(IUnknown* control, HWND window);
  ~SitedControl();
  SitedControl(const SitedControl&) = delete;
  SitedControl& operator=(const SitedControl&) = delete;

 private:
  ComPtr<IOleObject> m_Object;  // none for a control that is no OLE object
};

}  // namespace kdr::win32
