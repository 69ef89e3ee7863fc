// In-process doubles of the host's controls with events, to the host
// contract: the command control (TXQComndLib) and the directory walker
// (kdrDirWalk412), each with one connection point for its default source.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "TXQComndLib.h"
#include "kdrDirWalk412.h"
#include "tests/win32/doubles/ComDoubles.h"

namespace kdr::test::win32 {

class CommandControlDouble final
    : public DispatchDouble<_zuCommand, TypeLibrary::TXQComndLib, IConnectionPointContainer> {
 public:
  CommandControlDouble();

  HRESULT STDMETHODCALLTYPE get_Command(IDispatch** value) override;
  HRESULT STDMETHODCALLTYPE put_Command(IDispatch* value) override;
  HRESULT STDMETHODCALLTYPE putref_Command(IDispatch* value) override;
  HRESULT STDMETHODCALLTYPE get_Finished(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Finished(VARIANT_BOOL value) override;

  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // Raise the events as the host makes the control do; the result of each
  // advised sink's call.
  std::vector<HRESULT> RaiseInitialize() { return events.Raise(1); }
  std::vector<HRESULT> RaiseActivate() { return events.Raise(2); }
  std::vector<HRESULT> RaiseDeactivate() { return events.Raise(3); }
  std::vector<HRESULT> RaiseTerminate() { return events.Raise(4); }

  ComPtr<IDispatch> command;
  std::vector<std::wstring> commandAssignments;  // "put" or "putref", in order
  VARIANT_BOOL finished = VARIANT_FALSE;
  std::vector<VARIANT_BOOL> finishedPuts;
  ConnectionPointDouble events;  // __zuCommand

 protected:
  void* OtherInterface(REFIID iid) override;
};

// One report of a walk.
struct FoundItem {
  std::wstring parentPath;
  std::wstring folderName;
  std::wstring fileName;
};

class DirWalkDouble final : public DispatchDouble<_DirWalk, TypeLibrary::kdrDirWalk412, IConnectionPointContainer> {
 public:
  DirWalkDouble();

  HRESULT STDMETHODCALLTYPE get_Recursive(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Recursive(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_WalkLimit(SHORT* value) override;
  HRESULT STDMETHODCALLTYPE put_WalkLimit(SHORT value) override;
  // Raises ItemFound for each item scripted for *folder, synchronously; a
  // handler may walk again (nested) and this walk goes on afterwards.
  HRESULT STDMETHODCALLTYPE Walk(LONG mode, BSTR pattern, BSTR* folder) override;

  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // Raises one ItemFound on every advised sink.
  std::vector<HRESULT> RaiseItemFound(const FoundItem& item);

  struct WalkCall {
    LONG mode = 0;
    std::wstring pattern;
    std::wstring folder;
    int depth = 0;  // 0 for an outer walk, 1 for one started inside ItemFound, ...
  };
  std::map<std::wstring, std::vector<FoundItem>> items;  // raised by a walk of the key folder
  std::map<std::wstring, std::wstring> folderAfterWalk;  // what Folder holds after a walk of the key
  bool itemsByReference = false;                         // raise the texts as VT_BSTR | VT_BYREF
  std::vector<WalkCall> walks;
  std::vector<HRESULT> itemResults;  // what each ItemFound call returned
  VARIANT_BOOL recursive = VARIANT_FALSE;
  SHORT walkLimit = 0;
  std::vector<VARIANT_BOOL> recursivePuts;
  std::vector<SHORT> walkLimitPuts;
  ConnectionPointDouble events;  // __DirWalk

 protected:
  void* OtherInterface(REFIID iid) override;

 private:
  int m_Depth = 0;
};

}  // namespace kdr::test::win32
