// The directory walker DirWalk as a COM object: the portable walker over the
// Windows folder listing, its reports raised as ItemFound on the __DirWalk
// connection point, synchronously and from inside Walk. A handler may walk
// again on the same object; the outer walk then goes on where it was.
#include "standins/dirwalk/win32/DirWalkControl.h"

#include "base/win32/Boundary.h"
#include "base/win32/Events.h"
#include "base/win32/Object.h"
#include "base/win32/Server.h"
#include "standins/dirwalk/DirWalk.h"
#include "standins/dirwalk/win32/Win32FolderLister.h"

#include "kdrDirWalk412.h"

namespace kdr::standins::win32 {
namespace {

using kdr::win32::AutomationError;
using kdr::win32::Boundary;
using kdr::win32::Bstr;
using kdr::win32::ComPtr;
using kdr::win32::ConnectionPoint;
using kdr::win32::Dual;
using kdr::win32::Object;
using kdr::win32::TextVariant;

constexpr wchar_t kSource[] = L"kdrDirWalk412.DirWalk";
constexpr DISPID kItemFound = 1;

// The walker's reports, raised on the connection point. A sink's failure is
// its own: the walk goes on.
class ItemFoundEvents final : public ItemSink {
 public:
  explicit ItemFoundEvents(ConnectionPoint& point) : m_Point(point) {}
  void ItemFound(const std::wstring& parentPath, const std::wstring& folderName,
                 const std::wstring& fileName) override {
    // A folder's items come one after another: its path is made a text once
    // for them all, and the empty text once. The parent's text is taken out
    // while its event is raised, so that a walk started by a handler makes
    // its own and this one stays as the handlers were given it.
    Bstr parent = m_ParentPath == parentPath ? std::move(m_Parent) : Bstr();
    if (!parent.get()) {
      parent = Bstr(parentPath);
      m_ParentPath = parentPath;
    }
    Bstr folder, file;
    if (!folderName.empty()) folder = Bstr(folderName);
    if (!fileName.empty()) file = Bstr(fileName);
    const VARIANT arguments[] = {TextVariant(parent.get()), TextVariant(folder.get() ? folder.get() : m_Empty.get()),
                                 TextVariant(file.get() ? file.get() : m_Empty.get())};
    m_Point.Notify(kItemFound, arguments);
    if (m_ParentPath == parentPath) m_Parent = std::move(parent);
  }

 private:
  ConnectionPoint& m_Point;
  std::wstring m_ParentPath;  // what m_Parent holds, when it holds one
  Bstr m_Parent;
  const Bstr m_Empty{std::wstring_view()};
};

class DirWalkControl final
    : public Object<DirWalkControl, Dual<_DirWalk>, IConnectionPointContainer, IProvideClassInfo2, ISupportErrorInfo> {
 public:
  DirWalkControl() : m_Events(*this, DIID___DirWalk), m_Reports(m_Events), m_Walk(m_Lister, m_Reports) {}

  void* Interface(REFIID iid) {
    if (iid == IID_IDispatch || iid == IID__DirWalk) return static_cast<_DirWalk*>(this);
    if (iid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
    if (iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2) return static_cast<IProvideClassInfo2*>(this);
    if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
    return nullptr;
  }

  HRESULT STDMETHODCALLTYPE get_Recursive(VARIANT_BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = kdr::win32::ToVariantBool(m_Walk.Recursive());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Recursive(VARIANT_BOOL value) override {
    m_Walk.SetRecursive(value != VARIANT_FALSE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WalkLimit(SHORT* value) override {
    if (value == nullptr) return E_POINTER;
    *value = m_Walk.WalkLimit();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_WalkLimit(SHORT value) override {
    m_Walk.SetWalkLimit(value);
    return S_OK;
  }
  // Folder is left as it was given.
  HRESULT STDMETHODCALLTYPE Walk(LONG mode, BSTR pattern, BSTR* folder) override {
    if (folder == nullptr) return E_POINTER;
    ComPtr<IUnknown> keepAlive(static_cast<_DirWalk*>(this));  // a handler may drop the caller's last count
    return Boundary(AutomationError{IID__DirWalk, kSource}, [&] {
      std::wstring path = kdr::win32::Text(*folder);
      m_Walk.Walk(mode, kdr::win32::Text(pattern), path);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override {
    return kdr::win32::EnumPoints({&m_Events}, points);
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    return kdr::win32::FindPoint({&m_Events}, iid, point);
  }
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override {
    return kdr::win32::ProvideClassInfo(1, CLSID_DirWalk, info);
  }
  HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override {
    return kdr::win32::ProvideSourceGuid(DIID___DirWalk, kind, guid);
  }
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == IID__DirWalk ? S_OK : S_FALSE;
  }

 private:
  friend Object;
  ~DirWalkControl() = default;

  ConnectionPoint m_Events;  // __DirWalk
  ItemFoundEvents m_Reports;
  Win32FolderLister m_Lister;
  DirWalk m_Walk;
};

}  // namespace

HRESULT CreateDirWalkControl(REFIID iid, void** object) noexcept {
  return kdr::win32::Create<DirWalkControl>(iid, object);
}

}  // namespace kdr::standins::win32
