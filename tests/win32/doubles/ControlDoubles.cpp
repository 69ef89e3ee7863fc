// The doubles of the command control and the directory walker.
#include "tests/win32/doubles/ControlDoubles.h"

namespace kdr::test::win32 {

using kdr::win32::Bstr;
using kdr::win32::FindPoint;
using kdr::win32::Text;

// ---- Command control -------------------------------------------------------------

CommandControlDouble::CommandControlDouble() : events(*this, DIID___zuCommand) {}

void* CommandControlDouble::OtherInterface(REFIID iid) {
  return iid == IID_IConnectionPointContainer ? static_cast<IConnectionPointContainer*>(this) : nullptr;
}

HRESULT CommandControlDouble::get_Command(IDispatch** value) {
  // Order matters: the pointer is checked first, then the result is nulled, and just then may the
  // fault strike, so a failing call doesn't leave an old pointer with the caller.
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  KDR_FAIL_IF_SWITCHED(L"Command");
  command.CopyTo(value);
  return S_OK;
}

HRESULT CommandControlDouble::put_Command(IDispatch* value) {
  // Recorded before the fault is checked, so a refused assignment is still listed while command
  // keeps its former value. Both kinds of assignment store alike; this list tells them apart.
  commandAssignments.emplace_back(L"put");
  KDR_FAIL_IF_SWITCHED(L"Command");
  command = value;
  return S_OK;
}

HRESULT CommandControlDouble::putref_Command(IDispatch* value) {
  commandAssignments.emplace_back(L"putref");
  KDR_FAIL_IF_SWITCHED(L"Command");
  command = value;
  return S_OK;
}

HRESULT CommandControlDouble::get_Finished(VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  KDR_FAIL_IF_SWITCHED(L"Finished");
  *value = finished;
  return S_OK;
}

HRESULT CommandControlDouble::put_Finished(VARIANT_BOOL value) {
  // The list keeps what was asked for, finished what was accepted; after a fault the two differ.
  finishedPuts.push_back(value);
  KDR_FAIL_IF_SWITCHED(L"Finished");
  finished = value;
  return S_OK;
}

HRESULT CommandControlDouble::EnumConnectionPoints(IEnumConnectionPoints** points) {
  // Enumeration isn't offered, but the out pointer is still nulled so that the caller has nothing
  // to release. Sinks connect through FindConnectionPoint.
  if (points != nullptr) *points = nullptr;
  return E_NOTIMPL;
}

HRESULT CommandControlDouble::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return FindPoint({&events}, iid, point);
}

// ---- Directory walker ---------------------------------------------------------------

DirWalkDouble::DirWalkDouble() : events(*this, DIID___DirWalk) {}

void* DirWalkDouble::OtherInterface(REFIID iid) {
  return iid == IID_IConnectionPointContainer ? static_cast<IConnectionPointContainer*>(this) : nullptr;
}

HRESULT DirWalkDouble::get_Recursive(VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  *value = recursive;
  return S_OK;
}

HRESULT DirWalkDouble::put_Recursive(VARIANT_BOOL value) {
  recursivePuts.push_back(value);
  KDR_FAIL_IF_SWITCHED(L"Recursive");
  recursive = value;
  return S_OK;
}

HRESULT DirWalkDouble::get_WalkLimit(SHORT* value) {
  if (value == nullptr) return E_POINTER;
  *value = walkLimit;
  return S_OK;
}

HRESULT DirWalkDouble::put_WalkLimit(SHORT value) {
  walkLimitPuts.push_back(value);
  KDR_FAIL_IF_SWITCHED(L"WalkLimit");
  walkLimit = value;
  return S_OK;
}

// The folder is both input and output: its text selects the scripted items, and it may be replaced
// before returning. A folder without a script raises no events and still succeeds.
HRESULT DirWalkDouble::Walk(LONG mode, BSTR pattern, BSTR* folder) {
  if (folder == nullptr) return E_POINTER;
  // An own copy, because the key is needed again after the events.
  const std::wstring start = Text(*folder);
  // A walk started by the test is recorded with depth 0; one that a handler starts during an item
  // event gets 1, since m_Depth is raised around the loop.
  walks.push_back(WalkCall{mode, Text(pattern), start, m_Depth});
  KDR_FAIL_IF_SWITCHED(L"Walk");
  const auto found = items.find(start);
  if (found != items.end()) {
    const std::vector<FoundItem> script = found->second;  // a handler may change the script
    ++m_Depth;
    for (const auto& item : script) RaiseItemFound(item);
    --m_Depth;
  }
  // Looked up after the events, so a handler can still decide which folder comes back.
  const auto after = folderAfterWalk.find(start);
  if (after != folderAfterWalk.end()) {
    ReplaceText(folder, Bstr(after->second).Release());
  }
  return S_OK;
}

// The texts own the strings, while the slots and arguments merely borrow them. Clearing the
// arguments with VariantClear would free strings that the texts free again at the end.
std::vector<HRESULT> DirWalkDouble::RaiseItemFound(const FoundItem& item) {
  Bstr texts[3] = {Bstr(item.parentPath), Bstr(item.folderName), Bstr(item.fileName)};
  BSTR slots[3] = {texts[0].get(), texts[1].get(), texts[2].get()};
  std::vector<VARIANT> arguments(3);
  for (int i = 0; i < 3; ++i) {
    ::VariantInit(&arguments[i]);
    if (itemsByReference) {
      arguments[i].vt = VT_BSTR | VT_BYREF;
      // By-reference arguments need the address of a BSTR variable, which is why the slots exist;
      // they must outlive the Raise call.
      arguments[i].pbstrVal = &slots[i];
    } else {
      arguments[i].vt = VT_BSTR;
      arguments[i].bstrVal = slots[i];
    }
  }
  const auto results = events.Raise(1, arguments);
  // Appended after Raise returns, so results of a nested walk stand before those of the item whose
  // handler started it.
  itemResults.insert(itemResults.end(), results.begin(), results.end());
  return results;
}

HRESULT DirWalkDouble::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points != nullptr) *points = nullptr;
  return E_NOTIMPL;
}

HRESULT DirWalkDouble::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return FindPoint({&events}, iid, point);
}

}  // namespace kdr::test::win32
