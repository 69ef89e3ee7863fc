// The dialog's window object and its procedures, each message handed to a handler named after it.
#include "dialog/win32/Win32DialogWindow.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "base/Failure.h"
#include "base/win32/ThisModule.h"
#include "dialog/TreePictures.h"
#include "dialog/win32/Win32Dialog.h"

namespace kdr::dialog::win32 {

namespace {

// Posted to the dialog after a click on a node, so that the click is raised
// once the tree has moved its selection to the node.
constexpr UINT kNodeClickMessage = WM_APP + 1;

DialogState* StateOf(HWND dialog) { return reinterpret_cast<DialogState*>(::GetWindowLongPtrW(dialog, DWLP_USER)); }

// ---- The dialog's messages -----------------------------------------------------------

INT_PTR OnInitDialog(HWND window, DialogState& state) {
  ::SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(&state));
  state.dialog.reset(window);
  return FALSE;  // the focus is set when the dialog is shown
}

void RaisePendingClicks(DialogState& state, const std::shared_ptr<bool>& alive);

INT_PTR OnCommand(DialogState& state, WPARAM wParam) {
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  const auto control = static_cast<Control>(LOWORD(wParam));
  // IDOK and IDCANCEL, which the dialog manager sends for Enter and Escape,
  // are none of the dialog's buttons and do nothing.
  const DialogControl* button = FindControl(control);
  if (!button || !IsButton(button->kind)) return TRUE;
  // A click on a node that came before this press, its NodeClick still
  // waiting in the queue, is handled first: the press acts on the node the
  // user chose last, however fast the input came.
  const std::shared_ptr<bool> alive = state.alive;
  RaisePendingClicks(state, alive);
  if (!*alive) return TRUE;
  IgnoringFailure([&] { state.events.Click(control); });
  return TRUE;
}

INT_PTR OnSetFont(DialogState& state, HFONT font) {
  // The dialog manager keeps no font for a dialog made without one.
  state.dialogFont = font;
  return TRUE;
}

INT_PTR OnGetFont(DialogState& state, HWND window) {
  ::SetWindowLongPtrW(window, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(state.dialogFont));
  return TRUE;
}

INT_PTR OnClose(DialogState& state) {
  // The user's close request: the dialog logic decides, and hides or
  // destroys the window itself.
  IgnoringFailure([&] { state.events.Form_CloseRequested(); });
  return TRUE;
}

INT_PTR OnNcDestroy(DialogState& state) {
  // Destroyed from outside (with its owner, say): nothing is left to show.
  ::SetWindowLongPtrW(state.dialog.get(), DWLP_USER, 0);
  (void)state.dialog.release();
  state.mirror.Detach();
  state.show.WindowDestroyed();
  return FALSE;
}

// ---- The tree's notifications ----------------------------------------------------------

LRESULT OnItemExpanding(DialogState& state, const NMTREEVIEWW& info) {
  // The children go into the tree just before it opens, whoever opens it.
  if (info.action & TVE_EXPAND) {
    if (browser::Node* node = state.mirror.NodeOf(info.itemNew.hItem)) {
      IgnoringFailure([&] { state.mirror.ShowChildrenOf(*node); });
    }
  }
  return 0;  // let it open
}

// The user's click on item, and the item the logic now holds current.
void RaiseNodeClick(DialogState& state, HTREEITEM item) {
  browser::Node* node = state.mirror.NodeOf(item);
  if (!node) return;
  state.clickedItem = item;
  IgnoringFailure([&] { state.events.TreeView1_NodeClick(*node); });
}

// The item at a point of the tree; with none given, where the message being
// handled happened. Null off the items' icons and labels.
HTREEITEM ItemAt(HWND tree, std::optional<POINT> at) {
  TVHITTESTINFO hit{};
  if (at) {
    hit.pt = *at;
  } else {
    const DWORD where = ::GetMessagePos();
    hit.pt = POINT{static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
    ::ScreenToClient(tree, &hit.pt);
  }
  ::SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  return hit.hItem && (hit.flags & TVHT_ONITEM) ? hit.hItem : nullptr;
}

LRESULT OnItemExpanded(DialogState& state, const NMTREEVIEWW& info) {
  if (state.mirror.Programmatic()) return 0;  // the model made this change and raised its own events
  browser::Node* node = state.mirror.NodeOf(info.itemNew.hItem);
  if (!node) return 0;
  state.clickedItem = nullptr;  // the logic lets go of its current node
  const bool expanded = state.mirror.IsExpanded(info.itemNew.hItem);
  IgnoringFailure([&] {
    node->SetExpanded(expanded);  // its echo finds the tree already so
    if (expanded) {
      state.events.TreeView1_Expand(*node);
    } else {
      state.events.TreeView1_Collapse(*node);
    }
  });
  return 0;
}

LRESULT OnSelChanged(DialogState& state, const NMTREEVIEWW& info) {
  // A click is raised from NM_CLICK; the keyboard's moves only arrive here.
  if (info.action == TVC_BYKEYBOARD && !state.mirror.Programmatic()) RaiseNodeClick(state, info.itemNew.hItem);
  return 0;
}

LRESULT OnClick(DialogState& state) {
  if (const HTREEITEM item = ItemAt(state.mirror.Tree(), std::exchange(state.lastPress, std::nullopt))) {
    // The tree moves its selection only after this notification returns.
    ::PostMessageW(state.dialog.get(), kNodeClickMessage, 0, reinterpret_cast<LPARAM>(item));
  }
  return 0;
}

// The clicks still waiting in the queue, raised now, in order.
void RaisePendingClicks(DialogState& state, const std::shared_ptr<bool>& alive) {
  MSG msg{};
  while (*alive && state.dialog &&
         ::PeekMessageW(&msg, state.dialog.get(), kNodeClickMessage, kNodeClickMessage, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Handed out whatever the filter: it is not ours to take.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    RaiseNodeClick(state, reinterpret_cast<HTREEITEM>(msg.lParam));
  }
}

// A double click's NodeClick comes before its DblClick, however the input
// arrives: posted all at once, its first click still waits in the queue; a
// double click with no click of its own before it (as some tools send it)
// raises the click on its node itself.
LRESULT OnDblClick(DialogState& state) {
  const std::shared_ptr<bool> alive = state.alive;
  RaisePendingClicks(state, alive);
  if (!*alive) return 0;
  const HTREEITEM item = ItemAt(state.mirror.Tree(), std::exchange(state.lastDoubleClick, std::nullopt));
  if (item && item != state.clickedItem) RaiseNodeClick(state, item);
  if (!*alive) return 0;
  IgnoringFailure([&] { state.events.TreeView1_DblClick(); });
  return 0;
}

LRESULT OnTreeNotify(DialogState& state, const NMHDR& header) {
  // The A and W forms differ only in the text pointer, which is not read here.
  const auto& info = reinterpret_cast<const NMTREEVIEWW&>(header);
  switch (header.code) {
    case TVN_ITEMEXPANDINGW:
    case TVN_ITEMEXPANDINGA:
      return OnItemExpanding(state, info);
    case TVN_ITEMEXPANDEDW:
    case TVN_ITEMEXPANDEDA:
      return OnItemExpanded(state, info);
    case TVN_SELCHANGEDW:
    case TVN_SELCHANGEDA:
      return OnSelChanged(state, info);
    case NM_CLICK:
      return OnClick(state);
    case NM_DBLCLK:
      return OnDblClick(state);
    default:
      return 0;
  }
}

INT_PTR OnNotify(DialogState& state, HWND window, const NMHDR& header) {
  if (header.hwndFrom != state.mirror.Tree()) return FALSE;
  ::SetWindowLongPtrW(window, DWLP_MSGRESULT, OnTreeNotify(state, header));
  return TRUE;
}

INT_PTR OnNodeClick(DialogState& state, HTREEITEM item) {
  RaiseNodeClick(state, item);
  return TRUE;
}

// A click that the loop did not reach belongs to its show only.
void DropPendingClicks(const kdr::win32::UniqueDialog& dialog) {
  MSG msg{};
  while (dialog && ::PeekMessageW(&msg, dialog.get(), kNodeClickMessage, kNodeClickMessage, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Handed out whatever the filter: it is not ours to drop.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
  }
}

// ---- The tree's messages ---------------------------------------------------------------

// Raised before the tree handles the press (which may start a drag loop).
// False: the window object is gone, and the press with it.
bool OnTreeButtonDown(HWND tree, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogState* state = StateOf(::GetParent(tree));
  if (!state) return true;
  const std::shared_ptr<bool> alive = state->alive;
  const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  std::int16_t button = 1;
  if (message == WM_RBUTTONDOWN) button = 2;
  if (message == WM_MBUTTONDOWN) button = 4;
  if (button == 1) state->lastPress = at;
  const std::int16_t shift = static_cast<std::int16_t>(((wParam & MK_SHIFT) ? 1 : 0) | ((wParam & MK_CONTROL) ? 2 : 0) |
                                                       (::GetKeyState(VK_MENU) < 0 ? 4 : 0));
  const float x = static_cast<float>(at.x) * kTwipsPerInch / static_cast<float>(state->dpi.x);
  const float y = static_cast<float>(at.y) * kTwipsPerInch / static_cast<float>(state->dpi.y);
  IgnoringFailure([&] { state->events.TreeView1_MouseDown(button, shift, x, y); });
  return *alive && state->mirror.Tree() != nullptr;
}

// ---- The procedures ----------------------------------------------------------------------

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return OnInitDialog(window, *reinterpret_cast<DialogState*>(lParam));
  DialogState* state = StateOf(window);
  if (!state) return FALSE;
  switch (message) {
    case WM_COMMAND:
      return OnCommand(*state, wParam);
    case WM_NOTIFY:
      return OnNotify(*state, window, *reinterpret_cast<const NMHDR*>(lParam));
    case kNodeClickMessage:
      return OnNodeClick(*state, reinterpret_cast<HTREEITEM>(lParam));
    case WM_SETFONT:
      return OnSetFont(*state, reinterpret_cast<HFONT>(wParam));
    case WM_GETFONT:
      return OnGetFont(*state, window);
    case WM_CLOSE:
      return OnClose(*state);
    case WM_NCDESTROY:
      return OnNcDestroy(*state);
    default:
      return FALSE;
  }
}

// The tree's own procedure is chained by hand: the common controls'
// subclassing keeps its data in window properties, which cost a call to the
// window server (under Wine) on every message the tree gets. The tree's user
// data, which the control leaves to its creator, holds it.
LRESULT CALLBACK TreeProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto treeOwn = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(tree, GWLP_USERDATA));
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (!OnTreeButtonDown(tree, message, wParam, lParam)) return 0;
      break;
    case WM_LBUTTONDBLCLK:
      if (DialogState* state = StateOf(::GetParent(tree))) {
        state->lastDoubleClick = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      }
      break;
    default:
      break;
  }
  return ::CallWindowProcW(treeOwn, tree, message, wParam, lParam);
}

void ChainTreeProc(HWND tree) {
  const LONG_PTR treeOwn = ::GetWindowLongPtrW(tree, GWLP_WNDPROC);
  ::SetWindowLongPtrW(tree, GWLP_USERDATA, treeOwn);
  ::SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TreeProc));
}

}  // namespace

// ---- The window object -------------------------------------------------------------------

Win32DialogWindow::Win32DialogWindow(DialogEvents& events, HWND owner) : m_State(events, owner) {
  INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_TREEVIEW_CLASSES};
  ::InitCommonControlsEx(&classes);
  m_State.dpi = ScreenDpi();
  if (!owner) {
    // An unowned popup shows in the task bar; one owned by a window that is
    // never shown does not.
    ::SetLastError(ERROR_SUCCESS);
    m_State.hiddenOwner.reset(::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                                nullptr, kdr::win32::ThisModule(), nullptr));
    if (!m_State.hiddenOwner) RaiseWindowNotMade();
    owner = m_State.hiddenOwner.get();
  }
  const auto layout = DialogTemplate();
  // WM_INITDIALOG adopts the window into the state before the call returns.
  ::SetLastError(ERROR_SUCCESS);
  const HWND made =
      ::CreateDialogIndirectParamW(kdr::win32::ThisModule(), reinterpret_cast<LPCDLGTEMPLATEW>(layout.data()), owner,
                                   &DialogProc, reinterpret_cast<LPARAM>(&m_State));
  if (!made || !m_State.dialog) RaiseWindowNotMade();
  const HWND dlg = m_State.dialog.get();
  LayOut(dlg, m_State.dpi, m_State.fonts);
  const HWND tree = ::GetDlgItem(dlg, static_cast<int>(Control::TreeView1));
  m_State.mirror.Attach(dlg, tree, TreePictureSide(m_State.dpi.y));
  ChainTreeProc(tree);
  ::SendMessageW(dlg, DM_SETDEFID, static_cast<WPARAM>(DefaultButton()), 0);
}

Win32DialogWindow::~Win32DialogWindow() {
  *m_State.alive = false;
  Destroy();
}

void Win32DialogWindow::Destroy() {
  // What the show disabled comes back before the window goes, so that one of
  // the other windows can become the active one.
  m_State.show.Hide();
  m_State.show.EnableOtherWindows();  // also when the window was destroyed from outside during a show
  // The window goes first, then what it showed (fonts, pictures) and its owner.
  m_State.dialog.reset();
  m_State.mirror.Detach();
  m_State.hiddenOwner.reset();
}

HWND Win32DialogWindow::ControlWindow(Control control) {
  const HWND dlg = m_State.dialog.get();
  if (control == Control::Form || !dlg) return dlg;
  const HWND window = ::GetDlgItem(dlg, static_cast<int>(control));
  if (!window) Raise(err::kInvalidProcedureCall);
  return window;
}

// ---- ButtonFlags and captions --------------------------------------------------------------

void Win32DialogWindow::SetEnabled(Control control, bool enabled) {
  const HWND window = ControlWindow(control);
  if (!window) return;  // the window is gone, and its controls with it
  if (!enabled && control != Control::Form && ::GetFocus() == window) {
    // Keyboard input must not go to a control that cannot take it.
    ::SendMessageW(m_State.dialog.get(), WM_NEXTDLGCTL, 0, FALSE);
  }
  ::EnableWindow(window, enabled ? TRUE : FALSE);
}

bool Win32DialogWindow::Enabled(Control control) {
  const HWND window = ControlWindow(control);
  return window && ::IsWindowEnabled(window);
}

void Win32DialogWindow::SetCaption(Control control, const std::wstring& caption) {
  const DialogControl* row = FindControl(control);
  if (row && row->kind == ControlKind::Tree) Raise(err::kNotSupported);  // the tree has no caption
  if (const HWND window = ControlWindow(control)) ::SetWindowTextW(window, caption.c_str());
}

// ---- The modal show ------------------------------------------------------------------------

void Win32DialogWindow::ShowModal() {
  if (!m_State.dialog || m_State.show.Running()) return;
  const std::shared_ptr<bool> alive = m_State.alive;
  m_State.clickedItem = nullptr;  // the logic chose its current node anew
  m_State.mirror.ResumeRedraw();
  if (!m_State.show.Run(alive)) return;  // a handler destroyed the window object
  DropPendingClicks(m_State.dialog);
}

void Win32DialogWindow::Hide() { m_State.show.Hide(); }

// ---- The factory ---------------------------------------------------------------------------

std::unique_ptr<DialogWindow> Win32DialogFactory::CreateDialogWindow(DialogEvents& events) {
  HWND owner = nullptr;
  if (m_FindOwner) {
    owner = reinterpret_cast<HWND>(m_FindOwner());
    if (owner && !::IsWindow(owner)) owner = nullptr;
  }
  return std::make_unique<Win32DialogWindow>(events, owner);
}

}  // namespace kdr::dialog::win32
