// The automatic run's steps, one a timer tick: the dialog is found among this
// thread's windows by its tree (control 106), and driven by messages that a
// user's mouse would cause.
#include "demo/AutoPilot.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "contract/ControlIds.h"
#include "base/Failure.h"
#include "demo/Capture.h"

namespace demo {

namespace {

constexpr UINT kTickMs = 100;
constexpr DWORD kDialogWaitMs = 20000;  // the dialog must be up by then
constexpr DWORD kStepWaitMs = 10000;    // each later step must have its effect by then
constexpr DWORD kRunLimitMs = 90000;    // the whole run, after which the host gives up
constexpr int kQuietTicksBeforePicture = 5;

// The dialog's controls by the ids the host contract fixes.
constexpr int Id(kdr::Control control) { return static_cast<int>(control); }
constexpr int kOk = Id(kdr::Control::cmdOK);
constexpr int kCancel = Id(kdr::Control::cmdCancel);
constexpr int kSetAsDefault = Id(kdr::Control::cmdSetAsDefault);
constexpr int kHelp = Id(kdr::Control::cmdHelp);
constexpr int kLabel = Id(kdr::Control::lblTemplates);
constexpr int kTree = Id(kdr::Control::TreeView1);

// The demo's stand-in for HTML Help (demo/help) and its text.
constexpr wchar_t kHelpViewerClass[] = L"kdrDemoHelpViewer";
constexpr int kHelpViewerText = 1;

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

std::wstring TextOf(HWND window) {
  if (!window) return {};
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

std::vector<HWND> ThreadWindows() {
  std::vector<HWND> windows;
  ::EnumThreadWindows(::GetCurrentThreadId(), &CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

bool IsTree(HWND window) { return window && ClassOf(window) == WC_TREEVIEWW; }

HTREEITEM Next(HWND tree, HTREEITEM item, UINT relation) {
  return reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

struct ItemInfo {
  std::wstring text;
  int image = -1;
};

ItemInfo InfoOf(HWND tree, HTREEITEM item) {
  wchar_t buffer[1024] = {};
  TVITEMW data{};
  data.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_HANDLE;
  data.hItem = item;
  data.pszText = buffer;
  data.cchTextMax = 1024;
  ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
  return {buffer, data.iImage};
}

bool HasChildren(HWND tree, HTREEITEM item) {
  TVITEMW data{};
  data.mask = TVIF_CHILDREN | TVIF_HANDLE;
  data.hItem = item;
  ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
  return data.cChildren != 0;
}

bool IsOpen(HWND tree, HTREEITEM item) {
  const LRESULT state = ::SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED);
  return (state & TVIS_EXPANDED) != 0;
}

// Every item the tree holds, depth first in the tree's order, with its depth.
void VisitItems(HWND tree, const std::function<bool(HTREEITEM, int)>& visit) {
  std::function<bool(HTREEITEM, int)> walk = [&](HTREEITEM first, int depth) {
    for (HTREEITEM item = first; item; item = Next(tree, item, TVGN_NEXT)) {
      if (!visit(item, depth)) return false;
      if (!walk(Next(tree, item, TVGN_CHILD), depth + 1)) return false;
    }
    return true;
  };
  walk(Next(tree, nullptr, TVGN_ROOT), 0);
}

// The pictures the dialog's image list holds, by the tree's zero-based index.
const wchar_t* PictureName(int image) {
  switch (image) {
    case 0:
      return L"folder";
    case 1:
      return L"open folder";
    case 2:
      return L"template";
    default:
      return L"?";
  }
}

}  // namespace

void AutoPilot::Start() {
  m_Start = ::GetTickCount();
  Enter(Phase::FindDialog);
  ::SetTimer(m_Main, kTimerId, kTickMs, nullptr);
}

void AutoPilot::Stop() { ::KillTimer(m_Main, kTimerId); }

bool AutoPilot::Overdue() const { return ::GetTickCount() - m_Start > kRunLimitMs; }

void AutoPilot::Enter(Phase phase) {
  m_Phase = phase;
  m_PhaseStart = ::GetTickCount();
  m_QuietTicks = 0;
}

void AutoPilot::Step() {
  switch (m_Phase) {
    case Phase::FindDialog:
      FindDialog();
      break;
    case Phase::WaitPainted:
      WaitPainted();
      break;
    case Phase::Choose:
      Choose();
      break;
    case Phase::Click:
      Click();
      break;
    case Phase::WaitSelected:
      WaitSelected();
      break;
    case Phase::WaitHelp:
      WaitHelp();
      break;
    case Phase::WaitGone:
      WaitGone();
      break;
    case Phase::Done:
      break;
  }
}

// A message box on this thread (an error report shown to the user, say)
// would stop the run: its text goes to the transcript and it is closed.
void AutoPilot::CloseMessageBoxes() {
  for (const HWND window : ThreadWindows()) {
    if (window == m_Main || window == m_Dialog || !::IsWindowVisible(window)) continue;
    if (ClassOf(window) != L"#32770" || ::GetDlgItem(window, kTree)) continue;
    const HWND text = ::GetDlgItem(window, 0xFFFF);  // a message box's text
    AddProblem(L"a message box came up: \"" + TextOf(window) + L"\": " + TextOf(text));
    ::PostMessageW(window, WM_COMMAND, IDOK, 0);
  }
}

void AutoPilot::FindDialog() {
  CloseMessageBoxes();
  for (const HWND window : ThreadWindows()) {
    if (window == m_Main || !::IsWindowVisible(window)) continue;
    const HWND tree = ::GetDlgItem(window, kTree);
    if (IsTree(tree)) {
      m_Dialog = window;
      m_Tree = tree;
      // Whatever was drawn before the tree was filled goes again.
      ::RedrawWindow(m_Dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
      Enter(Phase::WaitPainted);
      return;
    }
  }
  if (InPhase() > kDialogWaitMs) {
    AddProblem(L"no File New dialog within 20 s");
    Enter(Phase::Done);
    Stop();
  }
}

void AutoPilot::WaitPainted() {
  if (!::IsWindow(m_Dialog) || !::IsWindowVisible(m_Dialog)) {
    AddProblem(L"the dialog went away before it was driven");
    Enter(Phase::Done);
    Stop();
    return;
  }
  // Painted: nothing left to paint for a few ticks in a row.
  const bool pending = ::GetUpdateRect(m_Dialog, nullptr, FALSE) || ::GetUpdateRect(m_Tree, nullptr, FALSE);
  m_QuietTicks = pending ? 0 : m_QuietTicks + 1;
  if (m_QuietTicks < kQuietTicksBeforePicture && InPhase() < kStepWaitMs) return;
  DescribeDialog();
  if (!m_Options.screenshot.empty()) {
    ::GdiFlush();
    if (kdr::Guarded(m_Problems, L"screenshot " + m_Options.screenshot,
                     [&] { SaveWindowPicture(m_Dialog, m_Options.screenshot); })) {
      m_Seen.push_back(L"screenshot: " + m_Options.screenshot);
    }
  }
  Enter(Phase::Choose);
  Choose();
}

void AutoPilot::DescribeDialog() {
  m_Seen.push_back(L"dialog: \"" + TextOf(m_Dialog) + L"\"");
  m_Seen.push_back(L"  label: \"" + TextOf(::GetDlgItem(m_Dialog, kLabel)) + L"\"");
  std::wstring buttons = L"  buttons:";
  for (const int id : {kOk, kCancel, kSetAsDefault, kHelp}) {
    const HWND button = ::GetDlgItem(m_Dialog, id);
    buttons += L" [" + TextOf(button) + (button && !::IsWindowEnabled(button) ? L" (disabled)]" : L"]");
  }
  m_Seen.push_back(buttons);
  m_Seen.push_back(L"  tree (as shown):");
  const auto selected = Next(m_Tree, nullptr, TVGN_CARET);
  // As shown: the tree holds a closed folder's items only once it was opened.
  VisitItems(m_Tree, [&](HTREEITEM item, int depth) {
    const ItemInfo info = InfoOf(m_Tree, item);
    m_Seen.push_back(std::wstring(static_cast<std::size_t>(4 + 2 * depth), L' ') + info.text + L"  (" +
                     PictureName(info.image) + (item == selected ? L", selected)" : L")"));
    return true;
  });
}

void AutoPilot::Choose() {
  m_Chosen = FindItem(Next(m_Tree, nullptr, TVGN_ROOT));
  if (!m_Chosen) {
    GiveUp(L"no tree item \"" + m_Options.choose + L"\"");
    return;
  }
  ::SendMessageW(m_Tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(m_Chosen));
  Enter(Phase::Click);  // on the next tick, once the tree has redrawn
}

// The tree brings a folder's items in when the folder opens, so the search
// opens folders as a user looking for the item would, and closes again
// those that it opened in vain.
HTREEITEM AutoPilot::FindItem(HTREEITEM first) {
  for (HTREEITEM item = first; item; item = Next(m_Tree, item, TVGN_NEXT)) {
    if (InfoOf(m_Tree, item).text == m_Options.choose) return item;
    if (!HasChildren(m_Tree, item)) continue;
    const bool wasOpen = IsOpen(m_Tree, item);
    if (!wasOpen) ::SendMessageW(m_Tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    if (const HTREEITEM found = FindItem(Next(m_Tree, item, TVGN_CHILD))) return found;
    if (!wasOpen) ::SendMessageW(m_Tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(item));
  }
  return nullptr;
}

void AutoPilot::Click() {
  RECT label{};
  static_assert(sizeof(m_Chosen) <= sizeof(label));
  std::memcpy(&label, &m_Chosen, sizeof(m_Chosen));  // the message takes the item in the rectangle
  if (!::SendMessageW(m_Tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label))) {
    GiveUp(L"the tree item \"" + m_Options.choose + L"\" is not visible");
    return;
  }
  POINT at{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
  POINT onScreen = at;
  ::ClientToScreen(m_Tree, &onScreen);
  ::SetCursorPos(onScreen.x, onScreen.y);
  const LPARAM where = MAKELPARAM(at.x, at.y);
  ::PostMessageW(m_Tree, WM_LBUTTONDOWN, MK_LBUTTON, where);
  ::PostMessageW(m_Tree, WM_LBUTTONUP, 0, where);
  m_Seen.push_back(L"clicked: \"" + m_Options.choose + L"\"");
  Enter(Phase::WaitSelected);
}

void AutoPilot::WaitSelected() {
  CloseMessageBoxes();
  const HWND ok = ::GetDlgItem(m_Dialog, kOk);
  if (Next(m_Tree, nullptr, TVGN_CARET) == m_Chosen && ok && ::IsWindowEnabled(ok)) {
    const HWND help = ::GetDlgItem(m_Dialog, kHelp);
    m_Seen.push_back(L"pressed: [" + TextOf(help) + L"]");
    ::PostMessageW(help, BM_CLICK, 0, 0);
    Enter(Phase::WaitHelp);
    return;
  }
  if (InPhase() > kStepWaitMs) {
    GiveUp(L"clicking \"" + m_Options.choose + L"\" did not select a template (OK stays disabled)");
  }
}

// Help leaves the dialog open and a help window beside it: what the window
// says goes to the transcript, and the window is closed again.
void AutoPilot::WaitHelp() {
  CloseMessageBoxes();
  for (const HWND window : ThreadWindows()) {
    if (ClassOf(window) != kHelpViewerClass || !::IsWindowVisible(window)) continue;
    m_Seen.push_back(L"help window: \"" + TextOf(window) + L"\"");
    const std::wstring text = TextOf(::GetDlgItem(window, kHelpViewerText));
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find(L"\r\n", at), text.size());
      if (end > at) m_Seen.push_back(L"  " + text.substr(at, end - at));
      at = end + 2;
    }
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    PressOk();
    return;
  }
  if (InPhase() > kStepWaitMs) {
    AddProblem(L"no help window within 10 s of pressing Help");
    PressOk();
  }
}

void AutoPilot::PressOk() {
  const HWND ok = ::GetDlgItem(m_Dialog, kOk);
  m_Seen.push_back(L"pressed: [" + TextOf(ok) + L"]");
  ::PostMessageW(ok, BM_CLICK, 0, 0);
  Enter(Phase::WaitGone);
}

void AutoPilot::WaitGone() {
  CloseMessageBoxes();
  if (!::IsWindow(m_Dialog) || !::IsWindowVisible(m_Dialog)) {
    Enter(Phase::Done);
    Stop();
    return;
  }
  if (InPhase() > kStepWaitMs) {
    AddProblem(L"the dialog is still up 10 s after its button was pressed");
    ::PostMessageW(m_Dialog, WM_CLOSE, 0, 0);
    Enter(Phase::Done);
    Stop();
  }
}

void AutoPilot::GiveUp(std::wstring problem) {
  AddProblem(std::move(problem));
  if (const HWND cancel = ::GetDlgItem(m_Dialog, kCancel)) {
    ::PostMessageW(cancel, BM_CLICK, 0, 0);
  }
  Enter(Phase::WaitGone);
}

}  // namespace demo
