// The control site's ambient properties and the container's calls.
#include "base/win32/ControlSite.h"

#include <array>
#include <cwchar>

#include "base/win32/Handle.h"

namespace kdr::win32 {

namespace {

// Serves a hosted control from two ends. SitedControl's constructor queries the control for
// IOleObject and IPersistStreamInit, gives it a ControlSite and runs InitNew, in the order the
// control's status bits ask for, and its destructor undoes the siting. In between, the control
// calls back into the ControlSite, where GetIDsOfNames turns a name into a member id through the
// table below and Invoke answers that id, with AmbientFont building the one answer that is an
// object. The table and the switch in Invoke must cover the same ids, or a name would resolve to a
// property that cannot be read.
struct Ambient {
  const wchar_t* name;
  DISPID id;
};
constexpr std::array<Ambient, 9> kAmbients{{{L"BackColor", DISPID_AMBIENT_BACKCOLOR},
                                            {L"Font", DISPID_AMBIENT_FONT},
                                            {L"ForeColor", DISPID_AMBIENT_FORECOLOR},
                                            {L"LocaleID", DISPID_AMBIENT_LOCALEID},
                                            {L"MessageReflect", DISPID_AMBIENT_MESSAGEREFLECT},
                                            {L"UserMode", DISPID_AMBIENT_USERMODE},
                                            {L"UIDead", DISPID_AMBIENT_UIDEAD},
                                            {L"ShowGrabHandles", DISPID_AMBIENT_SHOWGRABHANDLES},
                                            {L"ShowHatching", DISPID_AMBIENT_SHOWHATCHING}}};

// A system colour as OLE_COLOR gives one: its index with the high bit set.
constexpr LONG SystemColour(int index) { return static_cast<LONG>(0x80000000u | static_cast<unsigned>(index)); }

}  // namespace

// Each interface base has its own address inside the object, so the cast must happen before the
// pointer becomes void*. A new interface needs a line here as well as a place in the base list.
void* ControlSite::Interface(REFIID iid) {
  if (iid == IID_IOleClientSite) return static_cast<IOleClientSite*>(this);
  if (iid == IID_IOleControlSite) return static_cast<IOleControlSite*>(this);
  if (iid == IID_IDispatch) return static_cast<IDispatch*>(this);
  return nullptr;
}

HRESULT ControlSite::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker != nullptr) *moniker = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlSite::GetContainer(IOleContainer** container) {
  if (container != nullptr) *container = nullptr;
  return E_NOINTERFACE;
}

HRESULT ControlSite::GetExtendedControl(IDispatch** control) {
  if (control != nullptr) *control = nullptr;
  return E_NOTIMPL;
}

// Zero says there is no type information, which is why GetTypeInfo refuses every index.
HRESULT ControlSite::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT ControlSite::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return DISP_E_BADINDEX;
}

// Only names[0] is looked up, ignoring case. Asked for "Font" and one argument name, this sets
// ids[0] to DISPID_AMBIENT_FONT and ids[1] to DISPID_UNKNOWN and returns DISP_E_UNKNOWNNAME, so
// the first id is usable even though the call fails.
HRESULT ControlSite::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (names == nullptr || ids == nullptr) return E_POINTER;
  HRESULT result = S_OK;
  for (UINT i = 0; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    // Arguments' names (after the first) name nothing here.
    if (i == 0 && names[0] != nullptr) {
      for (const auto& ambient : kAmbients) {
        if (::CompareStringOrdinal(names[0], -1, ambient.name, -1, TRUE) == CSTR_EQUAL) ids[0] = ambient.id;
      }
    }
    if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
  }
  return result;
}

HRESULT ControlSite::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                            UINT*) {
  // The flags are a mask: a get combined with DISPATCH_METHOD passes, while a put alone is
  // refused. These three checks come before VariantInit, so a refused call leaves the caller's
  // result untouched.
  if ((flags & DISPATCH_PROPERTYGET) == 0) return DISP_E_MEMBERNOTFOUND;
  if (params != nullptr && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
  if (result == nullptr) return E_POINTER;
  ::VariantInit(result);
  switch (id) {
    case DISPID_AMBIENT_USERMODE:
      *result = BoolVariant(true);
      return S_OK;
    case DISPID_AMBIENT_UIDEAD:
    case DISPID_AMBIENT_SHOWGRABHANDLES:
    case DISPID_AMBIENT_SHOWHATCHING:
    case DISPID_AMBIENT_MESSAGEREFLECT:
      *result = BoolVariant(false);
      return S_OK;
    case DISPID_AMBIENT_LOCALEID:
      *result = LongVariant(static_cast<LONG>(::GetUserDefaultLCID()));
      return S_OK;
    // The colour goes out as an index, not as RGB: COLOR_BTNFACE is 15, so the control receives
    // 0x8000000F.
    case DISPID_AMBIENT_BACKCOLOR:
      *result = LongVariant(SystemColour(COLOR_BTNFACE));
      return S_OK;
    case DISPID_AMBIENT_FORECOLOR:
      *result = LongVariant(SystemColour(COLOR_BTNTEXT));
      return S_OK;
    case DISPID_AMBIENT_FONT:
      return AmbientFont(result);
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

// The font the window shows its text in, as a font object of its own.
HRESULT ControlSite::AmbientFont(VARIANT* result) const {
  // The control may keep its site longer than the window lives, hence the IsWindow test.
  // WM_GETFONT also answers null for a window that uses the system font, and both cases fall
  // through to the stock font.
  HGDIOBJ font = m_Window != nullptr && ::IsWindow(m_Window)
                     ? reinterpret_cast<HGDIOBJ>(::SendMessageW(m_Window, WM_GETFONT, 0, 0))
                     : nullptr;
  if (font == nullptr) font = ::GetStockObject(DEFAULT_GUI_FONT);
  LOGFONTW face{};
  if (font == nullptr || ::GetObjectW(font, sizeof(face), &face) == 0) return DISP_E_MEMBERNOTFOUND;
  int pixelsPerInch = 96;
  if (const auto screen = GetWindowDc(nullptr)) pixelsPerInch = ::GetDeviceCaps(screen.get(), LOGPIXELSY);
  // LOGFONT heights may be negative, but a point size must not be. At 96 pixels per inch a height
  // of -12 gives 12 * 72 * 10000 / 96 = 90000, which is 9 points. The product is taken in 64 bits
  // because a height near 3000 would overflow a LONG.
  const LONG height = face.lfHeight < 0 ? -face.lfHeight : face.lfHeight;
  FONTDESC description{};
  description.cbSizeofstruct = sizeof(description);
  // This points into face, which therefore has to live until the font has been created.
  description.lpstrName = face.lfFaceName;
  // Points, in ten-thousandths.
  description.cySize.int64 = static_cast<LONGLONG>(height) * 72 * 10000 / (pixelsPerInch > 0 ? pixelsPerInch : 96);
  description.sWeight = static_cast<SHORT>(face.lfWeight);
  description.sCharset = face.lfCharSet;
  description.fItalic = face.lfItalic != 0;
  description.fUnderline = face.lfUnderline != 0;
  description.fStrikethrough = face.lfStrikeOut != 0;
  ComPtr<IDispatch> made;
  const HRESULT hr = ::OleCreateFontIndirect(&description, IID_IFontDisp, made.put_void());
  // On failure the result stays the empty variant Invoke made; its type is set only once there is
  // an object to go with it.
  if (FAILED(hr)) return hr;
  result->vt = VT_DISPATCH;
  result->pdispVal = made.Detach();  // the caller's count
  return S_OK;
}

// ---- The container's calls -------------------------------------------------------

SitedControl::SitedControl(IUnknown* control, HWND window) {
  // Both interfaces are optional and independent: a control with only IPersistStreamInit is still
  // initialised but gets no site, and a null control leaves this object empty.
  ComPtr<IOleObject> object;
  if (control != nullptr && FAILED(control->QueryInterface(IID_IOleObject, object.put_void()))) {
    object.Reset();
  }
  ComPtr<IPersistStreamInit> persist;
  if (control != nullptr && FAILED(control->QueryInterface(IID_IPersistStreamInit, persist.put_void()))) {
    persist.Reset();
  }
  DWORD status = 0;
  // A control that cannot report its status counts as having no flags, so it gets its site after
  // InitNew.
  if (object && FAILED(object->GetMiscStatus(DVASPECT_CONTENT, &status))) status = 0;
  const bool siteFirst = (status & OLEMISC_SETCLIENTSITEFIRST) != 0;
  const auto site = object ? Make<ControlSite>(window) : ComPtr<ControlSite>();
  // A refusal here throws before m_Object is set, so Close is not called on a control that never
  // took its site.
  if (object && siteFirst) ThrowIfFailed(object->SetClientSite(site.Get()));
  m_Object = object;  // from here on the destructor's Close takes the site back
  // The destructor does not run for a constructor that throws, so the catch block repeats its two
  // steps.
  try {
    if (persist) {
      const HRESULT hr = persist->InitNew();
      // E_NOTIMPL only means the control has nothing to initialise; any other failure abandons it.
      if (hr != E_NOTIMPL) ThrowIfFailed(hr);
    }
    if (object && !siteFirst) ThrowIfFailed(object->SetClientSite(site.Get()));
  } catch (...) {
    if (m_Object) {
      m_Object->Close(OLECLOSE_NOSAVE);
      m_Object->SetClientSite(nullptr);
    }
    throw;
  }
}

SitedControl::~SitedControl() {
  if (!m_Object) return;
  // The control's answers change nothing now: it goes either way.
  m_Object->Close(OLECLOSE_NOSAVE);
  m_Object->SetClientSite(nullptr);
}

}  // namespace kdr::win32
