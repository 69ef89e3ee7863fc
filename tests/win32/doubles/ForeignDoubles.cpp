// The doubles of another maker's host platform.
#include "tests/win32/doubles/ForeignDoubles.h"

namespace kdr::test::win32 {

using kdr::win32::Bstr;
using kdr::win32::FindPoint;
using kdr::win32::Text;

namespace {

// An ambient property of a site, as a control reads it: by member id.
std::optional<VariantValue> AmbientOf(IOleClientSite* site, DISPID id) {
  // A site without IDispatch and a site that refuses the property give the same empty result, so
  // the callers below never need to tell the two apart.
  ComPtr<IDispatch> ambient;
  if (FAILED(site->QueryInterface(IID_IDispatch, ambient.put_void())) || !ambient) {
    return std::nullopt;
  }
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VariantValue value;
  if (FAILED(ambient->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value.get(), nullptr,
                             nullptr))) {
    return std::nullopt;
  }
  return value;
}

// The type must match exactly and nothing is coerced. A user mode handed over as VT_I4 1 reads as
// absent, and since Ready() compares userMode with true, the control then stays unusable.
std::optional<bool> AmbientBool(IOleClientSite* site, DISPID id) {
  const auto value = AmbientOf(site, id);
  if (!value || (*value)->vt != VT_BOOL) return std::nullopt;
  return (*value)->boolVal != VARIANT_FALSE;
}

std::optional<LONG> AmbientLong(IOleClientSite* site, DISPID id) {
  const auto value = AmbientOf(site, id);
  if (!value || (*value)->vt != VT_I4) return std::nullopt;
  return (*value)->lVal;
}

// The ambient font comes as a dispatch object and is asked for IFont to get at its name. Every
// miss on the way gives an empty string.
std::wstring AmbientFontName(IOleClientSite* site) {
  const auto value = AmbientOf(site, DISPID_AMBIENT_FONT);
  if (!value || (*value)->vt != VT_DISPATCH || (*value)->pdispVal == nullptr) return {};
  ComPtr<IFont> font;
  if (FAILED((*value)->pdispVal->QueryInterface(IID_IFont, font.put_void()))) return {};
  Bstr name;
  font->get_Name(name.put());
  return name.str();
}

constexpr HRESULT kNotReady = E_UNEXPECTED;

}  // namespace

// ---- The OLE side of a control ------------------------------------------------------

template <class Iface>
void* ForeignControl<Iface>::OtherInterface(REFIID iid) {
  // Each interface is a separate base with its own address inside the object, so the cast has to
  // come before the conversion to void*; a plain this would hand out the wrong vtable.
  if (iid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
  if (iid == IID_IOleObject) return static_cast<IOleObject*>(this);
  // IPersist is the base of IPersistStreamInit, so one pointer serves both ids.
  if (iid == IID_IPersistStreamInit || iid == IID_IPersist) return static_cast<IPersistStreamInit*>(this);
  if (iid == IID_IProvideClassInfo && offerClassInfo) return static_cast<IProvideClassInfo*>(this);
  return nullptr;
}

// Reads the ambient properties once, at siting, so a later change at the site is not seen until it
// is set again. Taking the site away keeps the values read before, but Ready() turns false because
// it also checks the site.
template <class Iface>
HRESULT ForeignControl<Iface>::SetClientSite(IOleClientSite* given) {
  calls.emplace_back(given != nullptr ? L"SetClientSite" : L"SetClientSite(none)");
  site = given;
  if (given == nullptr) return S_OK;
  ComPtr<IOleControlSite> control;
  controlSite = SUCCEEDED(given->QueryInterface(IID_IOleControlSite, control.put_void()));
  // The TRUE and FALSE calls pair up, so a container that counts locks ends where it began. On a
  // first siting userMode is still unset here, so a container that calls back into the control
  // during these calls is refused.
  if (control) {
    control->OnControlInfoChanged();
    control->LockInPlaceActive(TRUE);
    control->LockInPlaceActive(FALSE);
  }
  userMode = AmbientBool(given, DISPID_AMBIENT_USERMODE);
  messageReflect = AmbientBool(given, DISPID_AMBIENT_MESSAGEREFLECT);
  localeId = AmbientLong(given, DISPID_AMBIENT_LOCALEID);
  backColor = AmbientLong(given, DISPID_AMBIENT_BACKCOLOR);
  foreColor = AmbientLong(given, DISPID_AMBIENT_FORECOLOR);
  fontName = AmbientFontName(given);
  return S_OK;
}

template <class Iface>
HRESULT ForeignControl<Iface>::GetClientSite(IOleClientSite** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  site.CopyTo(out);
  return S_OK;
}

// Leaves the site and the initialised flag alone: a ready control still answers after Close, until
// SetClientSite is given null.
template <class Iface>
HRESULT ForeignControl<Iface>::Close(DWORD) {
  calls.emplace_back(L"Close");
  return S_OK;
}

template <class Iface>
HRESULT ForeignControl<Iface>::GetUserClassID(CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = m_Class;
  return S_OK;
}

template <class Iface>
HRESULT ForeignControl<Iface>::GetMiscStatus(DWORD, DWORD* status) {
  if (status == nullptr) return E_POINTER;
  *status = miscStatus;
  return S_OK;
}

template <class Iface>
HRESULT ForeignControl<Iface>::InitNew() {
  // Recorded ahead of the check, so a refused second InitNew still shows up in calls.
  calls.emplace_back(L"InitNew");
  if (initialised) return E_UNEXPECTED;  // once only, as a control's state is made once
  initialised = true;
  return S_OK;
}

template <class Iface>
HRESULT ForeignControl<Iface>::GetClassInfo(ITypeInfo** info) {
  return kdr::win32::ProvideClassInfo(static_cast<int>(TypeLibrary::ForeignPlatform), m_Class, info);
}

template <class Iface>
HRESULT ForeignControl<Iface>::EnumConnectionPoints(IEnumConnectionPoints** points) {
  // Enumeration is refused with the out pointer cleared, so a container has to name the event
  // interface to FindConnectionPoint.
  if (points != nullptr) *points = nullptr;
  return E_NOTIMPL;
}

template <class Iface>
HRESULT ForeignControl<Iface>::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  // Advising has to wait for both InitNew and a site in user mode. Those two may come in either
  // order, as Ready() looks only at the resulting state.
  if (!Ready()) {
    if (point != nullptr) *point = nullptr;
    return kNotReady;
  }
  return FindPoint({&events}, iid, point);
}

// An empty result can mean a control that is not ready as well as one with no sink advised.
template <class Iface>
std::vector<HRESULT> ForeignControl<Iface>::Raise(DISPID id, std::vector<VARIANT> arguments) {
  if (!Ready()) return {};
  return events.Raise(id, std::move(arguments));
}

// The member bodies are in this source file, not in the header, so other files can link only to
// the instantiations made here. A control over a further interface needs its own line.
template class ForeignControl<IForeignCommand>;
template class ForeignControl<IForeignWalk>;

// ---- Command control ------------------------------------------------------------------

ForeignCommandControl::ForeignCommandControl() : ForeignControl(CLSID_ForeignCommand, DIID_DForeignCommandEvents) {}

// Exactly one answer counts. With two sinks advised both are still called, but their answers are
// dropped and E_UNEXPECTED comes back.
HRESULT ForeignCommandControl::RaiseOne(DISPID id) {
  const auto raised = Raise(id);
  return raised.size() == 1 ? raised[0] : E_UNEXPECTED;
}

HRESULT ForeignCommandControl::get_Command(IDispatch** value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  // Checked after the out pointer is cleared, so a refused caller holds null and not a stale
  // pointer.
  if (!Ready()) return kNotReady;
  command.CopyTo(value);
  return S_OK;
}

HRESULT ForeignCommandControl::put_Command(IDispatch* value) {
  if (!Ready()) return kNotReady;
  command = value;
  return S_OK;
}

HRESULT ForeignCommandControl::putref_Command(IDispatch* value) { return put_Command(value); }

HRESULT ForeignCommandControl::get_Finished(VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  if (!Ready()) return kNotReady;
  *value = finished;
  return S_OK;
}

HRESULT ForeignCommandControl::put_Finished(VARIANT_BOOL value) {
  // Refused puts return before the recording, so finishedPuts lists only the accepted ones.
  if (!Ready()) return kNotReady;
  finishedPuts.push_back(value);
  finished = value;
  return S_OK;
}

// ---- Directory walker -------------------------------------------------------------------

ForeignWalkDouble::ForeignWalkDouble()
    : ForeignControl(CLSID_ForeignWalk, DIID_DForeignWalkEvents), m_Walk(m_Lister, *this) {}

HRESULT ForeignWalkDouble::get_Recursive(VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  if (!Ready()) return kNotReady;
  *value = kdr::win32::ToVariantBool(m_Walk.Recursive());
  return S_OK;
}

HRESULT ForeignWalkDouble::put_Recursive(VARIANT_BOOL value) {
  if (!Ready()) return kNotReady;
  m_Walk.SetRecursive(value != VARIANT_FALSE);
  return S_OK;
}

HRESULT ForeignWalkDouble::get_WalkLimit(SHORT* value) {
  if (value == nullptr) return E_POINTER;
  if (!Ready()) return kNotReady;
  *value = m_Walk.WalkLimit();
  return S_OK;
}

HRESULT ForeignWalkDouble::put_WalkLimit(SHORT value) {
  if (!Ready()) return kNotReady;
  m_Walk.SetWalkLimit(value);
  return S_OK;
}

HRESULT ForeignWalkDouble::Walk(LONG mode, BSTR, BSTR* folder) {
  if (folder == nullptr) return E_POINTER;
  if (!Ready()) return kNotReady;
  std::wstring path = Text(*folder);
  // The named Bstr keeps the text alive until the event call has returned, whatever the variant
  // does with the pointer.
  Bstr started(path);
  const auto raised = Raise(kWalkStarted, {kdr::win32::TextVariant(started.get())});
  // With one sink and two items found, a walk adds three entries to results: the answer to
  // WalkStarted, then one for each item.
  results.insert(results.end(), raised.begin(), raised.end());
  // The pattern is the contract's business; this walker's modes alone say
  // folders (2) or files (0).
  m_Walk.Walk(mode, mode == kdr::standins::DirWalk::kModeFolders ? L"*." : L"*.*", path);
  return S_OK;
}

// Called by m_Walk, which was built with this control as its sink. The item is noted before the
// event and the answers after it, so if a handler starts another walk, the inner walk's answers
// precede the outer item's in results, while reported has the outer item first.
void ForeignWalkDouble::ItemFound(const std::wstring& parentPath, const std::wstring& folderName,
                                  const std::wstring& fileName) {
  reported.push_back({parentPath, folderName, fileName});
  Bstr texts[3] = {Bstr(parentPath), Bstr(folderName), Bstr(fileName)};
  const auto raised =
      Raise(kItemFound, {kdr::win32::TextVariant(texts[0].get()), kdr::win32::TextVariant(texts[1].get()),
                         kdr::win32::TextVariant(texts[2].get())});
  results.insert(results.end(), raised.begin(), raised.end());
}

// ---- Host objects ---------------------------------------------------------------------------

void LateBoundObject::Define(std::wstring name, DISPID id, Member member) {
  m_Members.push_back(Entry{std::move(name), id, std::move(member)});
}

void* LateBoundObject::Interface(REFIID iid) {
  if (iid == IID_IDispatch) return static_cast<IDispatch*>(this);
  // IUnknown also gets null here but is not noted, so the list holds only requests for interfaces
  // this object does not offer.
  if (iid != IID_IUnknown) interfacesAsked.push_back(iid);
  return nullptr;
}

HRESULT LateBoundObject::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT LateBoundObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return DISP_E_BADINDEX;
}

// Only names[0] can be a member; further names would be argument names, and none are known. Asking
// for Add plus one argument name on the documents object gives the ids 4 and DISPID_UNKNOWN with
// DISP_E_UNKNOWNNAME. The match ignores case.
HRESULT LateBoundObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  namesAsked.emplace_back(names[0]);
  for (const auto& entry : m_Members) {
    if (_wcsicmp(entry.name.c_str(), names[0]) == 0) {
      ids[0] = entry.id;
      return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT LateBoundObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                UINT*) {
  // Recorded before the lookup, so calls to unknown ids are kept too.
  invokes.push_back(RecordOf(id, flags, params));
  // A copy, because a nested call appends to invokes and may move its storage, which would leave a
  // reference dangling.
  const auto arguments = invokes.back().values;  // a member may call in again
  // Initialised, not cleared: the caller's variant may hold garbage. A member that writes no
  // result thus leaves VT_EMPTY.
  if (result != nullptr) ::VariantInit(result);
  // The member may release the last outside reference; this one keeps m_Members alive until the
  // call is over.
  ComPtr<IDispatch> keepAlive(this);
  for (const auto& entry : m_Members) {
    if (entry.id == id) return entry.member(flags, arguments, result);
  }
  return DISP_E_MEMBERNOTFOUND;
}

namespace {

using Arguments = std::vector<VariantValue>;

HRESULT GiveObject(IDispatch* object, VARIANT* result) {
  if (result == nullptr) return S_OK;
  result->vt = VT_DISPATCH;
  result->pdispVal = object;
  // The caller releases this reference when it clears the variant.
  if (object != nullptr) object->AddRef();
  return S_OK;
}

HRESULT GiveText(const std::wstring& text, VARIANT* result) {
  if (result == nullptr) return S_OK;
  result->vt = VT_BSTR;
  result->bstrVal = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return S_OK;
}

// Tests the one bit, since late-bound callers often combine it with DISPATCH_METHOD: 3 & 2 is
// nonzero, so that still counts as a get.
bool IsGet(WORD flags) { return (flags & DISPATCH_PROPERTYGET) != 0; }

}  // namespace

ForeignHost::ForeignHost(LONG mainWindow, std::wstring key, std::wstring primary)
    : command(Make<LateBoundObject>()),
      application(Make<LateBoundObject>()),
      documents(Make<LateBoundObject>()),
      followUp(Make<LateBoundObject>()),
      keyName(std::move(key)),
      primaryTemplatePath(std::move(primary)),
      hwnd(mainWindow) {
  // Raw pointers: the objects hold one another only through this host.
  LateBoundObject* app = application.Get();
  LateBoundObject* docs = documents.Get();
  LateBoundObject* follow = followUp.Get();
  command->Define(L"QORApplication", kQORApplication, [app](WORD flags, const Arguments&, VARIANT* result) {
    return IsGet(flags) ? GiveObject(app, result) : DISP_E_MEMBERNOTFOUND;
  });
  // Accepts only a put of one VT_BOOL; a get ends in DISP_E_TYPEMISMATCH. This and later members
  // capture the host itself, so it must stay in place and outlive calls to them.
  application->Define(L"DialogDismissed", 30, [this](WORD flags, const Arguments& arguments, VARIANT*) {
    if ((flags & DISPATCH_PROPERTYPUT) == 0 || arguments.size() != 1 || arguments[0]->vt != VT_BOOL) {
      return DISP_E_TYPEMISMATCH;
    }
    dialogDismissedPuts.push_back(arguments[0]->boolVal);
    return S_OK;
  });
  application->Define(L"FollowUpObject", 40, [follow](WORD flags, const Arguments&, VARIANT* result) {
    return IsGet(flags) ? GiveObject(follow, result) : DISP_E_MEMBERNOTFOUND;
  });
  application->Define(L"Documents", 43, [docs](WORD flags, const Arguments&, VARIANT* result) {
    return IsGet(flags) ? GiveObject(docs, result) : DISP_E_MEMBERNOTFOUND;
  });
  // Reads keyName at the time of the call, so a test can change it between calls.
  application->Define(L"ApplicationKeyName", 104, [this](WORD flags, const Arguments&, VARIANT* result) {
    return IsGet(flags) ? GiveText(keyName, result) : DISP_E_MEMBERNOTFOUND;
  });
  application->Define(L"PrimaryTemplatePath", 117, [this](WORD flags, const Arguments&, VARIANT* result) {
    return IsGet(flags) ? GiveText(primaryTemplatePath, result) : DISP_E_MEMBERNOTFOUND;
  });
  application->Define(L"hwnd", kHwnd, [this](WORD flags, const Arguments&, VARIANT* result) {
    if (!IsGet(flags)) return DISP_E_MEMBERNOTFOUND;
    if (result != nullptr) *result = kdr::win32::LongVariant(hwnd);
    return S_OK;
  });
  documents->Define(L"Add", 4, [this](WORD flags, const Arguments& arguments, VARIANT* result) {
    if ((flags & DISPATCH_METHOD) == 0 || arguments.empty() || arguments[0]->vt != VT_BSTR) {
      return DISP_E_TYPEMISMATCH;
    }
    templates.push_back(Text(arguments[0]->bstrVal));
    // With no second argument an empty variant is stored, so options and templates keep the same
    // index for the same Add.
    options.emplace_back(arguments.size() > 1 ? *arguments[1] : VARIANT{});
    // Runs after the recording, so the callback finds this call at the back of templates.
    if (onAdd) onAdd();
    // Each Add makes a fresh object with no members. The reference added by GiveObject keeps it
    // alive for the caller; when no result is wanted, it goes at the end of this call.
    const auto document = Make<LateBoundObject>();
    return GiveObject(document.Get(), result);
  });
  followUp->Define(L"FollowUp", 32, [this](WORD flags, const Arguments&, VARIANT*) {
    if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
    ++followUps;
    return S_OK;
  });
}

}  // namespace kdr::test::win32
