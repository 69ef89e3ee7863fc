// A host platform of another maker, in process: a command control and a
// directory walker with class ids and event interfaces of their own
// (ForeignPlatform.idl), offered only through their class information and
// one connection point each, that work only once a container has given them
// InitNew and a site in user mode; and host objects that answer IUnknown and
// IDispatch alone, their members at ids of their maker's choosing except
// where the host's contract fixes one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ForeignPlatform.h"
#include "standins/dirwalk/DirWalk.h"
#include "standins/dirwalk/win32/Win32FolderLister.h"
#include "tests/win32/doubles/ComDoubles.h"

namespace kdr::test::win32 {

// ---- Controls -----------------------------------------------------------------------

// What a container gave a control, and what the control read of its site's
// ambient properties when it came.
struct Containment {
  std::vector<std::wstring> calls;  // "SetClientSite", "InitNew", "Close", "SetClientSite(none)", in order
  bool initialised = false;
  ComPtr<IOleClientSite> site;
  bool controlSite = false;  // the site answers IOleControlSite
  std::optional<bool> userMode;
  std::optional<LONG> localeId;
  std::wstring fontName;
  std::optional<LONG> backColor;
  std::optional<LONG> foreColor;
  std::optional<bool> messageReflect;
  DWORD miscStatus = 0;  // what GetMiscStatus answers
  // The control refuses every use until it has been initialised and sited in
  // user mode.
  bool Ready() const { return initialised && site && userMode == true; }
};

// The OLE side of a foreign control: IOleObject and IPersistStreamInit as a
// container uses them, IProvideClassInfo from the foreign library, one
// connection point.
template <class Iface>
class ForeignControl : public DispatchDouble<Iface, TypeLibrary::ForeignPlatform, IConnectionPointContainer,
                                             IProvideClassInfo, IOleObject, IPersistStreamInit>,
                       public Containment {
 public:
  // IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override;
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close(DWORD) override;
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override;
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* status) override;
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // IPersistStreamInit
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override { return GetUserClassID(clsid); }
  HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE Load(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Save(IStream*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InitNew() override;

  // IProvideClassInfo
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override;

  // IConnectionPointContainer
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // Raises event id (arguments first first) on the advised sinks; nothing
  // when the control is not ready.
  std::vector<HRESULT> Raise(DISPID id, std::vector<VARIANT> arguments = {});

  bool offerClassInfo = true;  // switch: answer IProvideClassInfo
  ConnectionPointDouble events;

 protected:
  ForeignControl(REFCLSID clsid, REFIID eventsIid) : events(*this, eventsIid), m_Class(clsid) {}
  void* OtherInterface(REFIID iid) override;

 private:
  CLSID m_Class;
};

class ForeignCommandControl final : public ForeignControl<IForeignCommand> {
 public:
  ForeignCommandControl();

  HRESULT STDMETHODCALLTYPE get_Command(IDispatch** value) override;
  HRESULT STDMETHODCALLTYPE put_Command(IDispatch* value) override;
  HRESULT STDMETHODCALLTYPE putref_Command(IDispatch* value) override;
  HRESULT STDMETHODCALLTYPE get_Finished(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Finished(VARIANT_BOOL value) override;

  // The events by the ids of DForeignCommandEvents.
  static constexpr DISPID kProgress = 0x10, kTerminate = 0x21, kDeactivate = 0x22, kActivate = 0x23, kInitialize = 0x24;
  HRESULT RaiseOne(DISPID id);  // the one sink's answer; E_UNEXPECTED when none is advised

  ComPtr<IDispatch> command;
  VARIANT_BOOL finished = VARIANT_FALSE;
  std::vector<VARIANT_BOOL> finishedPuts;
};

// A walker over the real file system (the stand-in's portable walk), that
// raises WalkStarted before each walk and ItemFound for every item.
class ForeignWalkDouble final : public ForeignControl<IForeignWalk>, private kdr::standins::ItemSink {
 public:
  ForeignWalkDouble();

  HRESULT STDMETHODCALLTYPE get_Recursive(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Recursive(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_WalkLimit(SHORT* value) override;
  HRESULT STDMETHODCALLTYPE put_WalkLimit(SHORT value) override;
  HRESULT STDMETHODCALLTYPE Walk(LONG mode, BSTR pattern, BSTR* folder) override;

  static constexpr DISPID kWalkStarted = 5, kItemFound = 9;

  std::vector<std::vector<std::wstring>> reported;  // parent path, folder name, file name
  std::vector<HRESULT> results;                     // what each raised event was answered

 private:
  void ItemFound(const std::wstring& parentPath, const std::wstring& folderName, const std::wstring& fileName) override;

  kdr::standins::win32::Win32FolderLister m_Lister;
  kdr::standins::DirWalk m_Walk;
};

// ---- Host objects -----------------------------------------------------------------

// An object that answers IUnknown and IDispatch alone, with no type
// information: members by the names and ids given.
class LateBoundObject final : public kdr::win32::Object<LateBoundObject, IDispatch> {
 public:
  // One member: what it does with the arguments (first first) of a call of
  // these flags; the result into *result (which may be null).
  using Member = std::function<HRESULT(WORD flags, const std::vector<VariantValue>& arguments, VARIANT* result)>;
  LateBoundObject() = default;
  void Define(std::wstring name, DISPID id, Member member);

  void* Interface(REFIID iid);
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                   UINT*) override;

  using Object::References;
  std::vector<IID> interfacesAsked;  // beyond IUnknown and IDispatch
  std::vector<std::wstring> namesAsked;
  std::vector<InvokeRecord> invokes;

 private:
  friend Object;
  ~LateBoundObject() = default;
  struct Entry {
    std::wstring name;
    DISPID id;
    Member member;
  };
  std::vector<Entry> m_Members;
};

// The host's command, application, documents and follow-up objects, late
// bound only: QORApplication and hwnd at ids of their own, the contract's
// ids elsewhere.
struct ForeignHost {
  ForeignHost(LONG mainWindow, std::wstring keyName, std::wstring primaryTemplatePath);
  ForeignHost(const ForeignHost&) = delete;
  ForeignHost& operator=(const ForeignHost&) = delete;

  static constexpr DISPID kQORApplication = 0x2A, kHwnd = 0x7001;

  ComPtr<LateBoundObject> command;
  ComPtr<LateBoundObject> application;
  ComPtr<LateBoundObject> documents;
  ComPtr<LateBoundObject> followUp;
  std::wstring keyName;
  std::wstring primaryTemplatePath;
  LONG hwnd;
  std::vector<std::wstring> templates;  // what each Documents.Add was given first
  std::vector<VariantValue> options;    // and second
  std::function<void()> onAdd;          // runs inside each Add
  int followUps = 0;
  std::vector<VARIANT_BOOL> dialogDismissedPuts;
};

}  // namespace kdr::test::win32
