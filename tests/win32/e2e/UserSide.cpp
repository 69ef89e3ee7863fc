// The user's side of the end-to-end tests.
#include "tests/win32/e2e/UserSide.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/Text.h"
#include "base/win32/Handle.h"

namespace kdr::test::e2e {

namespace {

// Cuts at each slash and takes the remainder as the last name. For "Templates/Sub/d.kdr" the
// slashes are found at 9 and 13, which gives Templates, Sub and d.kdr. The result is never empty:
// an empty path yields one empty name, so Find can read names[0] without a check.
std::vector<std::wstring> SplitPath(const std::wstring& path) {
  std::vector<std::wstring> names;
  std::size_t start = 0;
  for (;;) {
    const auto at = path.find(L'/', start);
    names.push_back(path.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
    if (at == std::wstring::npos) return names;
    start = at + 1;
  }
}

// The buffer starts zeroed, so a null window or a failed call reads as an empty text. A caption
// longer than 511 characters comes back cut.
std::wstring WindowText(HWND window) {
  wchar_t buffer[512] = {};
  ::GetWindowTextW(window, buffer, 512);
  return buffer;
}

std::wstring ClassOf(HWND window) {
  wchar_t buffer[64] = {};
  ::GetClassNameW(window, buffer, 64);
  return buffer;
}

// Carries the question into the enumeration callback and the answer out of it; found stays null
// when no window matches.
struct Search {
  bool visibleOnly;
  HWND found = nullptr;
};

// Returning TRUE goes on to the next window and FALSE ends the enumeration, so the first match
// wins. The class is checked as well as the id because another window of the thread may have a
// child with the same id that is no tree.
BOOL CALLBACK LookAt(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<Search*>(data);
  if (search.visibleOnly && !::IsWindowVisible(window)) return TRUE;
  const HWND tree = ::GetDlgItem(window, kTreeView1);
  if (tree == nullptr || ClassOf(tree) != WC_TREEVIEWW) return TRUE;
  search.found = window;
  return FALSE;
}

// Packs a client-area point as mouse messages carry it, x in the low word and y in the high word:
// (43, 192) becomes 0x00C0002B.
LPARAM At(POINT p) { return MAKELPARAM(p.x, p.y); }

}  // namespace

HWND FindDialog(bool visibleOnly) {
  Search search{visibleOnly};
  ::EnumThreadWindows(::GetCurrentThreadId(), &LookAt, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// ---- Reading the dialog ---------------------------------------------------------------

std::wstring DialogView::Text(int id) const { return WindowText(id == 0 ? m_Dialog : Control(id)); }

std::vector<std::wstring> DialogView::Captions() const {
  return {Text(), Text(kLblTemplates), Text(kCmdOK), Text(kCmdCancel), Text(kCmdSetAsDefault), Text(kCmdHelp)};
}

// WM_GETFONT answers null for a control that uses the system font; that case and a failed
// GetObjectW both give an empty name.
std::wstring DialogView::FontFace(int id) const {
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(id == 0 ? m_Dialog : Control(id), WM_GETFONT, 0, 0));
  LOGFONTW lf{};
  if (font == nullptr || ::GetObjectW(font, sizeof lf, &lf) == 0) return {};
  return lf.lfFaceName;
}

// A null item asks for the first root, otherwise for the item's first child. Find, Shown and
// DropHighlight start each level here and go along it with Next.
HTREEITEM DialogView::First(HTREEITEM under) const {
  return reinterpret_cast<HTREEITEM>(
      ::SendMessageW(tree(), TVM_GETNEXTITEM, under ? TVGN_CHILD : TVGN_ROOT, reinterpret_cast<LPARAM>(under)));
}

HTREEITEM DialogView::Next(HTREEITEM item) const {
  return reinterpret_cast<HTREEITEM>(
      ::SendMessageW(tree(), TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
}

std::wstring DialogView::ItemText(HTREEITEM item) const {
  wchar_t buffer[520] = {};
  TVITEMW tv{};
  tv.mask = TVIF_HANDLE | TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = buffer;
  tv.cchTextMax = 520;
  ::SendMessageW(tree(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
  return buffer;
}

bool DialogView::ItemExpanded(HTREEITEM item) const {
  const LRESULT state = ::SendMessageW(tree(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED);
  return (state & TVIS_EXPANDED) != 0;
}

// Matches names[at] among the children of under and goes one level down for the next name.
// Siblings may share a text: when the branch below one match lacks the rest of the path, the loop
// goes on to the next sibling instead of giving up.
HTREEITEM DialogView::Find(HTREEITEM under, const std::vector<std::wstring>& names, std::size_t at) const {
  if (under != nullptr && !ItemExpanded(under)) return nullptr;  // its children are not shown
  for (HTREEITEM item = First(under); item != nullptr; item = Next(item)) {
    if (ItemText(item) != names[at]) continue;
    if (at + 1 == names.size()) return item;
    if (const HTREEITEM below = Find(item, names, at + 1)) return below;
  }
  return nullptr;
}

HTREEITEM DialogView::Item(const std::wstring& path) const { return Find(nullptr, SplitPath(path), 0); }

// For steps that cannot go on without the item: the exception ends the step, and Script::Tick
// catches it and reports its text.
HTREEITEM DialogView::Require(const std::wstring& path) const {
  const HTREEITEM item = Item(path);
  if (item == nullptr) throw StepFailure("the tree shows no item " + ToUtf8(path));
  return item;
}

// Climbs from the item to its root, putting each parent's text in front: d.kdr, then Sub/d.kdr,
// then Templates/Sub/d.kdr. It does not ask whether the parents are open, so an item hidden in a
// closed branch still gets its path.
std::wstring DialogView::PathOf(HTREEITEM item) const {
  std::wstring path;
  for (HTREEITEM at = item; at != nullptr; at = reinterpret_cast<HTREEITEM>(::SendMessageW(
                                               tree(), TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(at)))) {
    path = at == item ? ItemText(at) : ItemText(at) + L"/" + path;
  }
  return path;
}

std::vector<std::wstring> DialogView::Shown() const {
  std::vector<std::wstring> shown;
  // A std::function, because the lambda has to call itself by name. An item is recorded before its
  // children, and a closed item's children are skipped, which gives the order on screen.
  std::function<void(HTREEITEM, const std::wstring&)> visit = [&](HTREEITEM under, const std::wstring& prefix) {
    for (HTREEITEM item = First(under); item != nullptr; item = Next(item)) {
      const std::wstring path = prefix + ItemText(item);
      shown.push_back(path);
      if (ItemExpanded(item)) visit(item, path + L"/");
    }
  };
  visit(nullptr, L"");
  return shown;
}

std::vector<std::wstring> DialogView::Roots() const {
  std::vector<std::wstring> roots;
  for (HTREEITEM item = First(nullptr); item != nullptr; item = Next(item)) roots.push_back(ItemText(item));
  return roots;
}

std::wstring DialogView::DropHighlight() const {
  // What the tree draws: an item whose state holds TVIS_DROPHILITED. Wine's
  // tree ignores TVM_SELECTITEM for the drop highlight when the item given is
  // the selected one (or none, with nothing selected), so TVGN_DROPHILITE may
  // name an item that is no longer highlighted, or none for one that is; the
  // dialog then sets the item states itself, and they are what is drawn.
  const auto named = reinterpret_cast<HTREEITEM>(::SendMessageW(tree(), TVM_GETNEXTITEM, TVGN_DROPHILITE, 0));
  // The item the tree names counts only if its state bit agrees; otherwise the whole tree is
  // searched for the bit.
  if (named != nullptr && (::SendMessageW(tree(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(named), TVIS_DROPHILITED) &
                           TVIS_DROPHILITED) != 0) {
    return PathOf(named);
  }
  // Searches depth first and, unlike Shown, goes into closed branches too. With no highlighted
  // item it returns null, which PathOf turns into an empty text.
  std::function<HTREEITEM(HTREEITEM)> find = [&](HTREEITEM under) -> HTREEITEM {
    for (HTREEITEM item = First(under); item != nullptr; item = Next(item)) {
      if ((::SendMessageW(tree(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_DROPHILITED) &
           TVIS_DROPHILITED) != 0) {
        return item;
      }
      if (const HTREEITEM below = find(item)) return below;
    }
    return nullptr;
  };
  return PathOf(find(nullptr));
}

std::wstring DialogView::Selected() const {
  return PathOf(reinterpret_cast<HTREEITEM>(::SendMessageW(tree(), TVM_GETNEXTITEM, TVGN_CARET, 0)));
}

bool DialogView::Expanded(const std::wstring& path) const { return ItemExpanded(Require(path)); }

// ---- The user's actions -------------------------------------------------------------

POINT DialogView::LabelPoint(HTREEITEM item, const std::wstring& path) const {
  RECT client{};
  ::GetClientRect(tree(), &client);
  // The first pass may find the item outside the client area and scroll to it; the second measures
  // again, since scrolling moves the rectangle. In a client area 200 high, an item at 190 to 206
  // fails the test; once scrolled to 184 to 200 it passes, and the click goes to y 192.
  for (int attempt = 0; attempt < 2; ++attempt) {
    RECT rect{};
    std::memcpy(&rect, &item, sizeof item);  // TVM_GETITEMRECT takes the item in the rectangle
    // TRUE asks for the rectangle of the text alone, so the point lies on the label and not on the
    // indent or the button. The message fails for an item that is not shown, and no scrolling is
    // tried then.
    if (!::SendMessageW(tree(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect))) break;
    if (rect.top >= client.top && rect.bottom <= client.bottom)
      return POINT{rect.left + 3, (rect.top + rect.bottom) / 2};
    // Scrolled out of view: the user scrolls to it (its parents are open).
    ::SendMessageW(tree(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
  }
  throw StepFailure("no place to click on " + ToUtf8(path));
}

void DialogView::PostMouse(HWND window, UINT message, WPARAM keys, POINT at) const {
  ::PostMessageW(window, message, keys, At(at));
}

// The point is worked out at once, but the messages are only posted, so the click has not taken
// effect when this returns; check its result in a later step. Both messages are queued before the
// tree handles the press, so a tree that waits for the release while handling the press finds it.
void DialogView::Click(const std::wstring& path) const {
  const POINT at = LabelPoint(Require(path), path);
  PostMouse(tree(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMouse(tree(), WM_LBUTTONUP, 0, at);
}

void DialogView::SecondClick(const std::wstring& path) const {
  const POINT at = LabelPoint(Require(path), path);
  // Windows makes double clicks out of real input only, not out of posted presses, so the
  // double-click message is posted explicitly in place of the second button-down.
  PostMouse(tree(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  PostMouse(tree(), WM_LBUTTONUP, 0, at);
}

void DialogView::ClickPlusMinus(const std::wstring& path) const {
  const HTREEITEM item = Require(path);
  const POINT label = LabelPoint(item, path);
  // Tries each pixel from the left edge up to the label, at the label's height, until the tree
  // itself reports this item's button. This needs no knowledge of indent or button size. An item
  // without a button runs through the loop and ends in the exception.
  for (int x = 0; x < label.x; ++x) {
    TVHITTESTINFO hit{};
    hit.pt = POINT{x, label.y};
    ::SendMessageW(tree(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (hit.hItem == item && (hit.flags & TVHT_ONITEMBUTTON) != 0) {
      PostMouse(tree(), WM_LBUTTONDOWN, MK_LBUTTON, hit.pt);
      PostMouse(tree(), WM_LBUTTONUP, 0, hit.pt);
      return;
    }
  }
  throw StepFailure("no plus or minus sign beside " + ToUtf8(path));
}

void DialogView::ClickTreeBelowItems() const {
  RECT client{};
  ::GetClientRect(tree(), &client);
  TVHITTESTINFO hit{};
  // Halfway across and 4 pixels above the bottom edge. The hit test must name no item there; in a
  // full tree the click would land on one, so the step fails instead.
  hit.pt = POINT{(client.right - client.left) / 2, client.bottom - 4};
  ::SendMessageW(tree(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  if (hit.hItem != nullptr) throw StepFailure("the tree has no empty space below its items");
  PostMouse(tree(), WM_LBUTTONDOWN, MK_LBUTTON, hit.pt);
  PostMouse(tree(), WM_LBUTTONUP, 0, hit.pt);
}

void DialogView::PressKey(UINT vk) const {
  HWND target = ::GetFocus();
  // GetFocus sees only this thread's focus. A key for a window outside the dialog would test
  // nothing, so the step fails.
  if (target == nullptr || (target != m_Dialog && !::IsChild(m_Dialog, target))) {
    throw StepFailure("no control of the dialog has the focus");
  }
  // The key data holds a repeat count of 1 in the low word and the scan code from bit 16. The
  // release also sets bits 30 and 31, for "was down" and "is being released". With scan code 0x1C
  // the press carries 0x001C0001 and the release 0xC01C0001.
  const auto scan = static_cast<LPARAM>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
  ::PostMessageW(target, WM_KEYDOWN, vk, 1 | scan);
  ::PostMessageW(target, WM_KEYUP, vk, static_cast<LPARAM>(1 | scan | 0xC0000000u));
}

void DialogView::PressAltWith(wchar_t character) const {
  const HWND target = ::GetFocus();
  if (target == nullptr || (target != m_Dialog && !::IsChild(m_Dialog, target))) {
    throw StepFailure("no control of the dialog has the focus");
  }
  // The low byte of the result is the virtual key; the high byte, with the shift state the
  // character would need, is dropped.
  const UINT vk = static_cast<UINT>(::VkKeyScanW(character) & 0xFF);
  const auto scan = static_cast<LPARAM>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
  // Bit 29 of the key data tells the receiver that Alt is down. No Alt key message is posted, so
  // this bit and the WM_SYSKEY messages alone carry it.
  constexpr LPARAM kAltHeld = 0x20000000;
  ::PostMessageW(target, WM_SYSKEYDOWN, vk, 1 | scan | kAltHeld);
  ::PostMessageW(target, WM_SYSKEYUP, vk, static_cast<LPARAM>(1 | scan | kAltHeld | 0xC0000000u));
}

bool DialogView::ClickControl(int id) const {
  const HWND control = Control(id);
  // Posted messages would reach a disabled or hidden control all the same, so what a user could
  // not click has to be refused here.
  if (control == nullptr || !::IsWindowVisible(control) || !::IsWindowEnabled(control)) return false;
  RECT client{};
  ::GetClientRect(control, &client);
  const POINT centre{(client.right - client.left) / 2, (client.bottom - client.top) / 2};
  PostMouse(control, WM_LBUTTONDOWN, MK_LBUTTON, centre);
  PostMouse(control, WM_LBUTTONUP, 0, centre);
  return true;
}

void DialogView::RequestClose() const { ::PostMessageW(m_Dialog, WM_CLOSE, 0, 0); }

// ---- The script inside the modal loop ---------------------------------------------------

namespace {

constexpr UINT_PTR kTick = 1;
constexpr UINT_PTR kWatchdog = 2;
constexpr UINT kTickMs = 25;
constexpr UINT kWatchdogMs = 20000;
// Counted from the watchdog's first firing, so the forced end comes 25 s after the start.
constexpr UINT kLastResortMs = 5000;
constexpr wchar_t kScriptClass[] = L"kdrEndToEndScript";

// The state of one run, shared by Run and the timer callbacks. It lives on the stack of Run's
// caller, and the helper window holds a plain pointer to it while raise is running.
struct Script {
  std::vector<Step> steps;
  std::function<void()> forceEnd;
  // Index of the step to run. It moves on only after a step succeeds, so after a failure it still
  // names the failed step.
  std::size_t next = 0;
  bool busy = false;
  bool aborted = false;
  bool expectNone = false;  // any dialog that shows is a failure
  int watchdogStage = 0;
  ScriptResult result;

  // Steps count from 1 in messages: next 0 reads as "at step 1".
  std::string Where() const {
    return next < steps.size() ? "at step " + std::to_string(next + 1) + " (" + steps[next].name + ")"
                               : "after the last step";
  }

  // Runs at most one step per timer message, so the dialog's loop can handle what a step posted
  // before the following one looks at the result. Ticks without a visible dialog do nothing.
  void Tick() {
    if (busy) return;  // a step's own nested loop
    const HWND dialog = FindDialog(true);
    if (dialog == nullptr) return;
    result.dialogShown = true;
    if (expectNone && !aborted) {
      ADD_FAILURE() << "a dialog showed where none should; it is closed";
      aborted = true;
      ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    }
    // After a failure the later ticks leave the dialog alone while it closes.
    if (aborted || next >= steps.size()) return;
    busy = true;
    const Step& step = steps[next];
    // HasFatalFailure covers the whole test so far. Without this earlier value, a fatal failure
    // from before the step would be blamed on it.
    const bool fatalBefore = ::testing::Test::HasFatalFailure();
    std::string failure;
    try {
      DialogView view(dialog);
      step.act(view);
      if (!fatalBefore && ::testing::Test::HasFatalFailure()) failure = "a fatal check failed";
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // Cleared on both the normal and the caught path, before the outcome is judged; left set, it
    // would stop all later ticks.
    busy = false;
    if (!failure.empty()) {
      ADD_FAILURE() << "step " << next + 1 << " (" << step.name << "): " << failure << "; the dialog is closed";
      aborted = true;
      ::PostMessageW(dialog, WM_CLOSE, 0, 0);
      return;
    }
    ++next;
    ++result.stepsRun;
  }

  void Watchdog(HWND helper) {
    // The first firing asks the dialog to close and sets the same timer id again, which replaces
    // the 20 s period with 5 s. The second firing stops the timer and calls forceEnd if one was
    // given.
    if (watchdogStage++ == 0) {
      result.timedOut = true;
      ADD_FAILURE() << "the dialog is still up after " << kWatchdogMs / 1000 << " s " << Where()
                    << ": the watchdog asks it to close";
      if (const HWND dialog = FindDialog(true)) ::PostMessageW(dialog, WM_CLOSE, 0, 0);
      ::SetTimer(helper, kWatchdog, kLastResortMs, nullptr);
      return;
    }
    ::KillTimer(helper, kWatchdog);
    ADD_FAILURE() << "the dialog did not close on request: the host ends the activation";
    if (forceEnd) forceEnd();
  }
};

LRESULT CALLBACK ScriptProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    // The pointer is null before Run sets it and after Run clears it. KillTimer does not remove a
    // timer message already in the queue, so one may still arrive during the final PumpPending and
    // must find no script.
    if (auto* script = reinterpret_cast<Script*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
      if (wParam == kTick) script->Tick();
      if (wParam == kWatchdog) script->Watchdog(window);
    }
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

namespace {

// Raise blocks in the dialog's modal loop, and that loop dispatches the helper window's timers,
// which is how steps run on the same thread. The script must outlive the call.
ScriptResult Run(const std::function<HRESULT()>& raise, Script& script) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &ScriptProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kScriptClass;
  ::RegisterClassW(&windowClass);  // already there after the first script: fine

  // A message-only window: no dialog disables it, and no search for the
  // dialog finds it.
  const kdr::win32::UniqueWindow helper(::CreateWindowExW(0, kScriptClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                                          ::GetModuleHandleW(nullptr), nullptr));
  EXPECT_NE(helper.get(), nullptr);
  // Without the helper there would be no steps and no watchdog, so raise is not called and raised
  // keeps its initial E_FAIL.
  if (!helper) return script.result;
  ::SetWindowLongPtrW(helper.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&script));
  ::SetTimer(helper.get(), kTick, kTickMs, nullptr);
  ::SetTimer(helper.get(), kWatchdog, kWatchdogMs, nullptr);
  script.result.raised = raise();
  ::KillTimer(helper.get(), kTick);
  ::KillTimer(helper.get(), kWatchdog);
  ::SetWindowLongPtrW(helper.get(), GWLP_USERDATA, 0);
  // An aborted script has already added its failure, so only a dialog that went early or never
  // came is reported here. A script without steps, as RaiseExpectingNoDialog uses, passes.
  if (!script.aborted && script.next < script.steps.size()) {
    ADD_FAILURE() << "the dialog " << (script.result.dialogShown ? "went" : "never showed")
                  << " before every step ran: " << script.next << " of " << script.steps.size()
                  << " ran; next: " << script.steps[script.next].name;
  }
  PumpPending();
  return script.result;
}

}  // namespace

ScriptResult RunInsideDialog(const std::function<HRESULT()>& raise, std::vector<Step> steps,
                             const std::function<void()>& forceEnd) {
  Script script;
  script.steps = std::move(steps);
  script.forceEnd = forceEnd;
  return Run(raise, script);
}

HRESULT RaiseExpectingNoDialog(const std::function<HRESULT()>& raise) {
  Script script;
  script.expectNone = true;
  return Run(raise, script).raised;
}

void PumpPending() {
  MSG msg{};
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The quit message is meant for an outer loop, so it is posted again. The return is needed:
    // going on would fetch the same message again without end.
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

}  // namespace kdr::test::e2e
