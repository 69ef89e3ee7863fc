// The dialog's window: a fixed dialog on the common controls with key
// preview and a modal show in a nested message loop, and the tree view that
// mirrors the template nodes and raises the user's work in it.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Failure.h"
#include "dialog/win32/Win32Dialog.h"
#include "dialog/win32/Win32DialogParts.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;  // this module's own base, from the linker

namespace kdr::dialog::win32 {

namespace {

// ---- Layout -------------------------------------------------------------------

constexpr int kTwipsPerInch = 1440;
constexpr int kClientWidthTwips = 6645;
constexpr int kClientHeightTwips = 3960;

// Fixed dialog frame with a caption, and nothing else in the title bar: no
// system menu, close, minimise or maximise box.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN | DS_MODALFRAME;
constexpr DWORD kDialogExStyle = WS_EX_DLGMODALFRAME;
constexpr wchar_t kDesignCaption[] = L"frmFileNew";

struct Place {
  int left, top, width, height;
};

struct ControlSpec {
  Control id;
  const wchar_t* windowClass;
  const wchar_t* caption;
  DWORD style;
  DWORD exStyle;
  Place twips;
  bool treeFont;
};

// In tab order, which is the order of creation: the dialog manager tabs
// through the controls in their z-order. The label's group keeps the arrow
// keys of the button column among the buttons.
constexpr std::array<ControlSpec, 6> kControls{{
    {Control::cmdOK, L"BUTTON", L"cmdOK", WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, {4545, 360, 2040, 315}, false},
    {Control::cmdCancel, L"BUTTON", L"cmdCancel", WS_TABSTOP | BS_PUSHBUTTON, 0, {4545, 795, 2040, 315}, false},
    {Control::cmdSetAsDefault, L"BUTTON", L"cmdSetAsDefault", WS_TABSTOP | BS_PUSHBUTTON, 0,
     {4545, 1230, 2040, 315}, false},
    {Control::cmdHelp, L"BUTTON", L"cmdHelp", WS_TABSTOP | BS_PUSHBUTTON, 0, {4545, 1665, 2040, 315}, false},
    {Control::lblTemplates, L"STATIC", L"lblTemplates", WS_GROUP | SS_LEFT, 0, {120, 90, 3975, 255}, false},
    {Control::TreeView1, WC_TREEVIEWW, L"",
     WS_GROUP | WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
     WS_EX_CLIENTEDGE, {120, 360, 4335, 3495}, true},
}};

// The design fonts: the tree stores its own; the dialog and the other
// controls have the face and size of the dialog's.
WindowFont::FontSpec DesignFont(bool tree) {
  return WindowFont::FontSpec{L"MS Sans Serif", tree ? 8.25 : 8.0, FW_NORMAL, ANSI_CHARSET};
}

constexpr int kNonVisualControls = 3;  // ImageList1, zuCommand1, DirWalk1

// Posted to the dialog after a click on a node, so that the click is raised
// once the tree has moved its selection to the node.
constexpr UINT kNodeClickMessage = WM_APP + 1;

int ToPixels(int twips, int dpi) { return ::MulDiv(twips, dpi, kTwipsPerInch); }

int ImageIndex(std::int16_t image) { return image - 1; }  // node pictures count from 1

HINSTANCE ThisModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

// The in-memory template of an empty dialog: the controls are placed in
// pixels afterwards, from their twips at the screen's DPI.
std::vector<WORD> DialogTemplate() {
  DLGTEMPLATE head{};
  head.style = kDialogStyle;
  head.dwExtendedStyle = kDialogExStyle;
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
  std::memcpy(words.data(), &head, sizeof head);
  words.push_back(0);  // no menu
  words.push_back(0);  // the system's dialog class
  for (const wchar_t c : std::wstring_view(kDesignCaption)) words.push_back(static_cast<WORD>(c));
  words.push_back(0);
  return words;
}

struct WindowDestroyer {
  void operator()(HWND window) const noexcept { ::DestroyWindow(window); }
};
using ScopedWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

// The dialog is let go of before it is destroyed, so that none of its
// messages reach an object that is going away.
struct DialogDestroyer {
  void operator()(HWND window) const noexcept {
    ::SetWindowLongPtrW(window, DWLP_USER, 0);
    ::DestroyWindow(window);
  }
};
using ScopedDialog = std::unique_ptr<std::remove_pointer_t<HWND>, DialogDestroyer>;

class Programmatic {
 public:
  explicit Programmatic(int& depth) : depth_(depth) { ++depth_; }
  ~Programmatic() { --depth_; }
  Programmatic(const Programmatic&) = delete;
  Programmatic& operator=(const Programmatic&) = delete;

 private:
  int& depth_;
};

[[noreturn]] void NotSupported() { Raise(err::kNotSupported); }

bool InThisProcess(HWND window) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  return process == ::GetCurrentProcessId();
}

BOOL CALLBACK CollectEnabled(HWND window, LPARAM list) {
  if (::IsWindowVisible(window) && ::IsWindowEnabled(window)) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  }
  return TRUE;
}

// ---- A control of the dialog's collection --------------------------------------

class FontedPart final : public settings::FontedControl {
 public:
  FontedPart() = default;  // a non-visual control: no font
  explicit FontedPart(std::unique_ptr<WindowFont> font) : font_(std::move(font)) {}
  settings::FontObject& Font() override {
    if (!font_) NotSupported();
    return *font_;
  }

 private:
  std::unique_ptr<WindowFont> font_;
};

// ---- The window ---------------------------------------------------------------

class DialogWindowWin32 final : public DialogWindow,
                                public settings::FontContainer,
                                public browser::TreeViewObserver {
 public:
  DialogWindowWin32(DialogEvents& events, HWND owner);
  ~DialogWindowWin32() override;
  DialogWindowWin32(const DialogWindowWin32&) = delete;
  DialogWindowWin32& operator=(const DialogWindowWin32&) = delete;

  // ButtonFlags
  void SetEnabled(Control control, bool enabled) override;
  bool Enabled(Control control) override;
  // DialogWindow
  void SetCaption(Control control, const std::wstring& caption) override;
  void ShowModal() override;
  void Hide() override;
  WindowHandle hWnd() override { return reinterpret_cast<WindowHandle>(dialog()); }
  settings::FontContainer& FontContainer() override { return *this; }
  browser::TreeViewObserver* TreeView() override { return this; }
  // FontContainer
  settings::ContainerKind Kind() override { return settings::ContainerKind::Form; }
  settings::FontObject& Font() override { return *formFont_; }
  std::vector<settings::FontedControl*> Controls() override;
  settings::DeviceContext hDC() override { return reinterpret_cast<settings::DeviceContext>(::GetDC(dialog())); }
  // TreeViewObserver
  void NodeAdded(const browser::Node& node) override;
  void NodeChanged(const browser::Node& node) override;
  void EnsureVisible(const browser::Node& node) override;
  void DropHighlightChanged(const browser::Node* node) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK TreeProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam);
  static DialogWindowWin32* FromDialog(HWND window);

  HWND dialog() const { return dialog_.get(); }
  void Build();
  void SizeClientArea();
  void CreateControls();
  HWND ControlWindow(Control control);

  // Messages
  INT_PTR OnCommand(WPARAM wParam);
  LRESULT OnTreeNotify(const NMHDR& header);
  void OnNodeClick(HTREEITEM item);
  void OnDestroyed();
  bool OnTreeMouseDown(UINT message, WPARAM wParam, LPARAM lParam);  // false: this object is gone

  // The modal show
  void PlaceOverOwner();
  void DisableOtherWindows();
  void EnableOtherWindows();
  void FocusFirstControl();
  void RunLoop(const std::shared_ptr<bool>& alive);
  bool PreviewKey(MSG& msg, const std::shared_ptr<bool>& alive);  // true: swallowed
  void DropPendingClicks();

  // The tree. A node goes into the tree control when its parent's children
  // are first shown (the parent opens, or a node below it must be shown);
  // until then it waits in its parent's entry, and the parent shows a plus
  // sign. Wine's tree control checks every parent handle by a linear search
  // of all its items, so putting a whole library in up front would take
  // time quadratic in its size.
  struct Entry {
    HTREEITEM item = nullptr;      // null while the node waits
    bool childrenShown = false;    // its new children go straight into the tree
    std::vector<const browser::Node*> waiting;  // its children not yet in the tree
  };
  Entry& EntryOf(const browser::Node& node);
  HTREEITEM Show(const browser::Node& node, Entry& entry, HTREEITEM parent);
  void ShowChildren(Entry& entry);
  HTREEITEM ShowWithAncestors(const browser::Node& node);
  browser::Node* NodeOf(HTREEITEM item) const;
  bool IsExpanded(HTREEITEM item) const;
  void SetItemState(HTREEITEM item, UINT state, UINT mask);

  DialogEvents& events_;
  // Shared with a running modal loop, which must not touch the object after
  // a handler destroyed it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int dpiX_ = 96;
  int dpiY_ = 96;
  // What the window shows outlives it: declared before the windows.
  ScopedImageList images_;
  std::unique_ptr<WindowFont> formFont_;
  std::vector<FontedPart> parts_;
  ScopedWindow hiddenOwner_;  // only when no owner was given
  HWND owner_ = nullptr;
  ScopedDialog dialog_;
  HWND tree_ = nullptr;

  std::unordered_map<const browser::Node*, Entry> entries_;  // every node of the model
  std::unordered_map<HTREEITEM, browser::Node*> nodeOf_;     // those in the tree
  HTREEITEM dropItem_ = nullptr;
  HFONT dialogFont_ = nullptr;  // what WM_SETFONT gave the dialog (owned by formFont_)
  int programmatic_ = 0;  // > 0 while the tree applies the model's changes
  bool redrawOff_ = false;
  bool modal_ = false;
  std::vector<HWND> disabled_;
  std::optional<POINT> lastPress_;  // where the left button last went down in the tree
};

DialogWindowWin32::DialogWindowWin32(DialogEvents& events, HWND owner) : events_(events), owner_(owner) {
  Build();
}

DialogWindowWin32::~DialogWindowWin32() {
  *alive_ = false;
  EnableOtherWindows();
  // The window goes first, then what it showed (fonts, pictures) and its owner.
  dialog_.reset();
  tree_ = nullptr;
  hiddenOwner_.reset();
}

void DialogWindowWin32::Build() {
  INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_TREEVIEW_CLASSES};
  ::InitCommonControlsEx(&classes);
  {
    ScreenDC screen;
    if (screen.get()) {
      dpiX_ = ::GetDeviceCaps(screen.get(), LOGPIXELSX);
      dpiY_ = ::GetDeviceCaps(screen.get(), LOGPIXELSY);
    }
  }
  if (!owner_) {
    // An unowned popup shows in the task bar; one owned by a window that is
    // never shown does not.
    hiddenOwner_.reset(::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                         ThisModule(), nullptr));
    if (!hiddenOwner_) Raise(err::kOutOfMemory);
    owner_ = hiddenOwner_.get();
  }
  const auto layout = DialogTemplate();
  // WM_INITDIALOG adopts the window into dialog_ before the call returns.
  const HWND made = ::CreateDialogIndirectParamW(ThisModule(), reinterpret_cast<LPCDLGTEMPLATEW>(layout.data()),
                                                 owner_, &DialogWindowWin32::DialogProc,
                                                 reinterpret_cast<LPARAM>(this));
  if (!made || !dialog_) Raise(err::kOutOfMemory);
  SizeClientArea();
  CreateControls();
  ::SendMessageW(dialog(), DM_SETDEFID, static_cast<WPARAM>(Control::cmdOK), 0);
}

void DialogWindowWin32::SizeClientArea() {
  const int width = ToPixels(kClientWidthTwips, dpiX_);
  const int height = ToPixels(kClientHeightTwips, dpiY_);
  const HWND dlg = dialog();
  RECT frame{0, 0, width, height};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(dlg, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongW(dlg, GWL_EXSTYLE)));
  int outerWidth = frame.right - frame.left;
  int outerHeight = frame.bottom - frame.top;
  ::SetWindowPos(dlg, nullptr, 0, 0, outerWidth, outerHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The frame a window manager draws may differ from the computed one: one
  // correction from the client area actually given.
  RECT client{};
  ::GetClientRect(dlg, &client);
  if (client.right != width || client.bottom != height) {
    outerWidth += width - client.right;
    outerHeight += height - client.bottom;
    ::SetWindowPos(dlg, nullptr, 0, 0, outerWidth, outerHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void DialogWindowWin32::CreateControls() {
  const HWND dlg = dialog();
  formFont_ = std::make_unique<WindowFont>(dlg, DesignFont(false), dpiY_);
  parts_.reserve(kControls.size() + kNonVisualControls);
  for (const auto& layout : kControls) {
    const HWND control = ::CreateWindowExW(
        layout.exStyle, layout.windowClass, layout.caption, WS_CHILD | WS_VISIBLE | layout.style,
        ToPixels(layout.twips.left, dpiX_), ToPixels(layout.twips.top, dpiY_), ToPixels(layout.twips.width, dpiX_),
        ToPixels(layout.twips.height, dpiY_), dlg, reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)),
        ThisModule(), nullptr);
    if (!control) Raise(err::kOutOfMemory);
    parts_.emplace_back(std::make_unique<WindowFont>(control, DesignFont(layout.treeFont), dpiY_));
    if (layout.id == Control::TreeView1) tree_ = control;
  }
  parts_.resize(parts_.size() + kNonVisualControls);

  images_ = MakeTemplateImages();
  ::SendMessageW(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images_.get()));
  // The tree's own procedure is chained by hand: the common controls'
  // subclassing keeps its data in window properties, which cost a call to
  // the window server (under Wine) on every message the tree gets. The
  // tree's user data, which the control leaves to its creator, holds it.
  const LONG_PTR treeOwn = ::GetWindowLongPtrW(tree_, GWLP_WNDPROC);
  ::SetWindowLongPtrW(tree_, GWLP_USERDATA, treeOwn);
  ::SetWindowLongPtrW(tree_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DialogWindowWin32::TreeProc));
}

HWND DialogWindowWin32::ControlWindow(Control control) {
  const HWND dlg = dialog();
  if (control == Control::Form || !dlg) return dlg;
  const HWND window = ::GetDlgItem(dlg, static_cast<int>(control));
  if (!window) Raise(err::kInvalidProcedureCall);
  return window;
}

// ---- ButtonFlags and captions ----------------------------------------------------

void DialogWindowWin32::SetEnabled(Control control, bool enabled) {
  const HWND window = ControlWindow(control);
  if (!window) return;  // the window is gone, and its controls with it
  if (!enabled && control != Control::Form && ::GetFocus() == window) {
    // Keyboard input must not go to a control that cannot take it.
    ::SendMessageW(dialog(), WM_NEXTDLGCTL, 0, FALSE);
  }
  ::EnableWindow(window, enabled ? TRUE : FALSE);
}

bool DialogWindowWin32::Enabled(Control control) {
  const HWND window = ControlWindow(control);
  return window && ::IsWindowEnabled(window);
}

void DialogWindowWin32::SetCaption(Control control, const std::wstring& caption) {
  if (control == Control::TreeView1) NotSupported();  // the tree has no caption
  if (const HWND window = ControlWindow(control)) ::SetWindowTextW(window, caption.c_str());
}

std::vector<settings::FontedControl*> DialogWindowWin32::Controls() {
  std::vector<settings::FontedControl*> controls;
  controls.reserve(parts_.size());
  for (auto& part : parts_) controls.push_back(&part);
  return controls;
}

// ---- Window procedures -------------------------------------------------------------

DialogWindowWin32* DialogWindowWin32::FromDialog(HWND window) {
  return reinterpret_cast<DialogWindowWin32*>(::GetWindowLongPtrW(window, DWLP_USER));
}

INT_PTR CALLBACK DialogWindowWin32::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<DialogWindowWin32*>(lParam);
    ::SetWindowLongPtrW(window, DWLP_USER, lParam);
    self->dialog_.reset(window);
    return FALSE;  // the focus is set when the dialog is shown
  }
  DialogWindowWin32* self = FromDialog(window);
  if (!self) return FALSE;
  switch (message) {
    case WM_COMMAND:
      return self->OnCommand(wParam);
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->hwndFrom != self->tree_) return FALSE;
      const LRESULT result = self->OnTreeNotify(*header);
      ::SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
      return TRUE;
    }
    case kNodeClickMessage:
      self->OnNodeClick(reinterpret_cast<HTREEITEM>(lParam));
      return TRUE;
    case WM_SETFONT:
      // The dialog manager keeps no font for a dialog made without one.
      self->dialogFont_ = reinterpret_cast<HFONT>(wParam);
      return TRUE;
    case WM_GETFONT:
      ::SetWindowLongPtrW(window, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(self->dialogFont_));
      return TRUE;
    case WM_CLOSE:
      // The user's close request: the dialog logic decides, and hides or
      // destroys the window itself.
      IgnoringFailure([&] { self->events_.Form_CloseRequested(); });
      return TRUE;
    case WM_NCDESTROY:
      self->OnDestroyed();
      return FALSE;
    default:
      return FALSE;
  }
}

INT_PTR DialogWindowWin32::OnCommand(WPARAM wParam) {
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  // IDOK and IDCANCEL, which the dialog manager sends for Enter and Escape,
  // are none of the dialog's controls and do nothing.
  switch (static_cast<Control>(LOWORD(wParam))) {
    case Control::cmdOK: IgnoringFailure([&] { events_.cmdOK_Click(); }); break;
    case Control::cmdCancel: IgnoringFailure([&] { events_.cmdCancel_Click(); }); break;
    case Control::cmdSetAsDefault: IgnoringFailure([&] { events_.cmdSetAsDefault_Click(); }); break;
    case Control::cmdHelp: IgnoringFailure([&] { events_.cmdHelp_Click(); }); break;
    default: break;
  }
  return TRUE;
}

LRESULT DialogWindowWin32::OnTreeNotify(const NMHDR& header) {
  // The A and W forms differ only in the text pointer, which is not read here.
  const auto& info = reinterpret_cast<const NMTREEVIEWW&>(header);
  switch (header.code) {
    case TVN_ITEMEXPANDINGW:
    case TVN_ITEMEXPANDINGA:
      // The children go into the tree just before it opens, whoever opens it.
      if (info.action & TVE_EXPAND) {
        if (browser::Node* node = NodeOf(info.itemNew.hItem)) {
          IgnoringFailure([&] { ShowChildren(EntryOf(*node)); });
        }
      }
      return 0;  // let it open
    case TVN_ITEMEXPANDEDW:
    case TVN_ITEMEXPANDEDA: {
      if (programmatic_ > 0) return 0;  // the model made this change and raised its own events
      browser::Node* node = NodeOf(info.itemNew.hItem);
      if (!node) return 0;
      const bool expanded = IsExpanded(info.itemNew.hItem);
      IgnoringFailure([&] {
        node->SetExpanded(expanded);  // its echo finds the tree already so
        if (expanded) {
          events_.TreeView1_Expand(*node);
        } else {
          events_.TreeView1_Collapse(*node);
        }
      });
      return 0;
    }
    case TVN_SELCHANGEDW:
    case TVN_SELCHANGEDA:
      // A click is raised from NM_CLICK; the keyboard's moves only arrive here.
      if (info.action == TVC_BYKEYBOARD && programmatic_ == 0) {
        if (browser::Node* node = NodeOf(info.itemNew.hItem)) {
          IgnoringFailure([&] { events_.TreeView1_NodeClick(*node); });
        }
      }
      return 0;
    case NM_CLICK: {
      TVHITTESTINFO hit{};
      if (lastPress_) {
        hit.pt = *lastPress_;
      } else {
        const DWORD at = ::GetMessagePos();
        hit.pt = POINT{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
        ::ScreenToClient(tree_, &hit.pt);
      }
      lastPress_.reset();
      ::SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
      if (hit.hItem && (hit.flags & TVHT_ONITEM)) {
        // The tree moves its selection only after this notification returns.
        ::PostMessageW(dialog(), kNodeClickMessage, 0, reinterpret_cast<LPARAM>(hit.hItem));
      }
      return 0;
    }
    case NM_DBLCLK:
      IgnoringFailure([&] { events_.TreeView1_DblClick(); });
      return 0;
    default:
      return 0;
  }
}

void DialogWindowWin32::OnNodeClick(HTREEITEM item) {
  if (browser::Node* node = NodeOf(item)) IgnoringFailure([&] { events_.TreeView1_NodeClick(*node); });
}

void DialogWindowWin32::OnDestroyed() {
  // Destroyed from outside (with its owner, say): nothing is left to show.
  ::SetWindowLongPtrW(dialog_.get(), DWLP_USER, 0);
  (void)dialog_.release();
  tree_ = nullptr;
  modal_ = false;
}

LRESULT CALLBACK DialogWindowWin32::TreeProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto treeOwn = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(tree, GWLP_USERDATA));
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // Raised before the tree handles the press (which may start a drag loop).
      if (DialogWindowWin32* self = FromDialog(::GetParent(tree))) {
        if (!self->OnTreeMouseDown(message, wParam, lParam)) return 0;
      }
      break;
    default:
      break;
  }
  return ::CallWindowProcW(treeOwn, tree, message, wParam, lParam);
}

bool DialogWindowWin32::OnTreeMouseDown(UINT message, WPARAM wParam, LPARAM lParam) {
  const std::shared_ptr<bool> alive = alive_;
  const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  std::int16_t button = 1;
  if (message == WM_RBUTTONDOWN) button = 2;
  if (message == WM_MBUTTONDOWN) button = 4;
  if (button == 1) lastPress_ = at;
  const std::int16_t shift = static_cast<std::int16_t>(((wParam & MK_SHIFT) ? 1 : 0) | ((wParam & MK_CONTROL) ? 2 : 0) |
                                                       (::GetKeyState(VK_MENU) < 0 ? 4 : 0));
  const float x = static_cast<float>(at.x) * kTwipsPerInch / static_cast<float>(dpiX_);
  const float y = static_cast<float>(at.y) * kTwipsPerInch / static_cast<float>(dpiY_);
  IgnoringFailure([&] { events_.TreeView1_MouseDown(button, shift, x, y); });
  return *alive && tree_ != nullptr;
}

// ---- The modal show ----------------------------------------------------------------

void DialogWindowWin32::ShowModal() {
  const HWND dlg = dialog();
  if (!dlg || modal_) return;
  const std::shared_ptr<bool> alive = alive_;
  if (redrawOff_) {
    ::SendMessageW(tree_, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(tree_, nullptr, TRUE);
    redrawOff_ = false;
  }
  PlaceOverOwner();
  DisableOtherWindows();
  modal_ = true;
  ::ShowWindow(dlg, SW_SHOW);
  ::SetForegroundWindow(dlg);
  FocusFirstControl();
  RunLoop(alive);
  if (!*alive) return;  // a handler destroyed the window object
  modal_ = false;
  EnableOtherWindows();
  if (const HWND still = dialog()) ::ShowWindow(still, SW_HIDE);  // ended by WM_QUIT: not left up
  DropPendingClicks();
}

void DialogWindowWin32::RunLoop(const std::shared_ptr<bool>& alive) {
  while (*alive && modal_ && dialog()) {
    MSG msg{};
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // The application is quitting: the outer loop must see it too.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (got == -1) return;
    if (PreviewKey(msg, alive)) continue;
    if (!*alive) return;
    const HWND dlg = dialog();
    if (dlg && ::IsDialogMessageW(dlg, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

bool DialogWindowWin32::PreviewKey(MSG& msg, const std::shared_ptr<bool>& alive) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  const HWND dlg = dialog();
  if (!dlg || (msg.hwnd != dlg && !::IsChild(dlg, msg.hwnd))) return false;
  const bool alt = ::GetKeyState(VK_MENU) < 0 || (msg.message == WM_SYSKEYDOWN && (HIWORD(msg.lParam) & KF_ALTDOWN));
  const std::int16_t shift = static_cast<std::int16_t>((::GetKeyState(VK_SHIFT) < 0 ? 1 : 0) |
                                                       (::GetKeyState(VK_CONTROL) < 0 ? 2 : 0) | (alt ? 4 : 0));
  auto keyCode = static_cast<std::int16_t>(msg.wParam);
  IgnoringFailure([&] { events_.Form_KeyDown(keyCode, shift); });
  if (!*alive) return true;
  if (keyCode == 0) return true;  // the dialog's handler took the key
  msg.wParam = static_cast<WPARAM>(static_cast<std::uint16_t>(keyCode));
  return false;
}

void DialogWindowWin32::Hide() {
  const bool wasModal = modal_;
  modal_ = false;
  // The other windows come back before this one hides, so that one of them
  // can become the active window.
  if (wasModal) EnableOtherWindows();
  const HWND dlg = dialog();
  if (!dlg) return;
  ::ShowWindow(dlg, SW_HIDE);
  if (wasModal) ::PostMessageW(dlg, WM_NULL, 0, 0);  // wakes the loop should it be waiting
}

void DialogWindowWin32::PlaceOverOwner() {
  const HWND dlg = dialog();
  RECT box{};
  ::GetWindowRect(dlg, &box);
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;

  HWND over = owner_ != hiddenOwner_.get() ? owner_ : nullptr;
  if (over && (!::IsWindowVisible(over) || ::IsIconic(over))) over = nullptr;
  if (!over) {
    // No owner of the caller's: this process's active window, else the screen.
    for (const HWND candidate : {::GetActiveWindow(), ::GetForegroundWindow()}) {
      if (candidate && candidate != dlg && InThisProcess(candidate) && ::IsWindowVisible(candidate) &&
          !::IsIconic(candidate)) {
        over = candidate;
        break;
      }
    }
  }
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(over ? ::MonitorFromWindow(over, MONITOR_DEFAULTTONEAREST)
                         : ::MonitorFromWindow(dlg, MONITOR_DEFAULTTOPRIMARY),
                    &monitor);
  const RECT work = monitor.rcWork;
  RECT target = work;
  if (over) ::GetWindowRect(over, &target);
  int x = target.left + (target.right - target.left - width) / 2;
  int y = target.top + (target.bottom - target.top - height) / 2;
  // Kept on the screen, its title bar first.
  x = std::max(static_cast<int>(work.left), std::min(x, static_cast<int>(work.right) - width));
  y = std::max(static_cast<int>(work.top), std::min(y, static_cast<int>(work.bottom) - height));
  ::SetWindowPos(dlg, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DialogWindowWin32::DisableOtherWindows() {
  std::vector<HWND> windows;
  ::EnumThreadWindows(::GetCurrentThreadId(), &CollectEnabled, reinterpret_cast<LPARAM>(&windows));
  const HWND dlg = dialog();
  for (const HWND window : windows) {
    if (window == dlg) continue;
    ::EnableWindow(window, FALSE);
    disabled_.push_back(window);
  }
}

void DialogWindowWin32::EnableOtherWindows() {
  for (const HWND window : disabled_) {
    if (::IsWindow(window)) ::EnableWindow(window, TRUE);
  }
  disabled_.clear();
}

void DialogWindowWin32::FocusFirstControl() {
  const HWND dlg = dialog();
  const HWND focus = ::GetFocus();
  if (focus && focus != dlg && ::IsChild(dlg, focus) && ::IsWindowEnabled(focus) && ::IsWindowVisible(focus)) {
    return;  // the dialog manager gave back the control that had the focus
  }
  for (const auto& layout : kControls) {
    const HWND control = ::GetDlgItem(dlg, static_cast<int>(layout.id));
    if ((layout.style & WS_TABSTOP) && control && ::IsWindowEnabled(control)) {
      ::SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
      return;
    }
  }
}

void DialogWindowWin32::DropPendingClicks() {
  // A click that the loop did not reach belongs to this show only.
  MSG msg{};
  while (dialog() && ::PeekMessageW(&msg, dialog(), kNodeClickMessage, kNodeClickMessage, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Handed out whatever the filter: it is not ours to drop.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
  }
}

// ---- The tree ------------------------------------------------------------------

DialogWindowWin32::Entry& DialogWindowWin32::EntryOf(const browser::Node& node) {
  const auto it = entries_.find(&node);
  if (it == entries_.end()) Raise(err::kElementNotFound);
  return it->second;
}

browser::Node* DialogWindowWin32::NodeOf(HTREEITEM item) const {
  const auto it = nodeOf_.find(item);
  return it == nodeOf_.end() ? nullptr : it->second;
}

bool DialogWindowWin32::IsExpanded(HTREEITEM item) const {
  const LRESULT state = ::SendMessageW(tree_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED);
  return (state & TVIS_EXPANDED) != 0;
}

void DialogWindowWin32::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  TVITEMW tv{};
  tv.mask = TVIF_HANDLE | TVIF_STATE;
  tv.hItem = item;
  tv.state = state;
  tv.stateMask = mask;
  ::SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
}

HTREEITEM DialogWindowWin32::Show(const browser::Node& node, Entry& entry, HTREEITEM parent) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
  insert.item.pszText = const_cast<wchar_t*>(node.Text().c_str());  // copied by the tree
  insert.item.iImage = ImageIndex(node.Image());
  insert.item.iSelectedImage = insert.item.iImage;
  insert.item.lParam = reinterpret_cast<LPARAM>(&node);
  insert.item.cChildren = entry.waiting.empty() ? 0 : 1;  // a plus sign for children still waiting
  const auto item =
      reinterpret_cast<HTREEITEM>(::SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  if (!item) Raise(err::kOutOfMemory);
  // The model's nodes are its own, changeable objects; it shows them to its
  // view as const, and the tree's events hand them back changeable.
  nodeOf_.emplace(item, const_cast<browser::Node*>(&node));
  entry.item = item;
  if (node.Expanded()) {
    // Opened while it waited: it shows open.
    ShowChildren(entry);
    const Programmatic quiet(programmatic_);
    ::SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
  }
  return item;
}

void DialogWindowWin32::ShowChildren(Entry& entry) {
  if (entry.childrenShown || !entry.item) return;
  entry.childrenShown = true;
  const std::vector<const browser::Node*> waiting = std::move(entry.waiting);
  entry.waiting.clear();
  for (const browser::Node* child : waiting) Show(*child, EntryOf(*child), entry.item);
}

HTREEITEM DialogWindowWin32::ShowWithAncestors(const browser::Node& node) {
  Entry& entry = EntryOf(node);
  if (!entry.item) {
    const browser::Node* parent = node.Parent();
    if (!parent || !ShowWithAncestors(*parent)) return nullptr;
    ShowChildren(EntryOf(*parent));
  }
  return entry.item;
}

void DialogWindowWin32::NodeAdded(const browser::Node& node) {
  if (!tree_) return;
  if (!redrawOff_ && !::IsWindowVisible(dialog())) {
    // A fill while hidden: the tree lays itself out once, when shown.
    ::SendMessageW(tree_, WM_SETREDRAW, FALSE, 0);
    redrawOff_ = true;
  }
  Entry* parent = node.Parent() ? &EntryOf(*node.Parent()) : nullptr;
  Entry& entry = entries_[&node];
  if (!parent) {
    Show(node, entry, TVI_ROOT);
  } else if (parent->childrenShown) {
    Show(node, entry, parent->item);
  } else {
    parent->waiting.push_back(&node);
    if (parent->item && parent->waiting.size() == 1) {
      TVITEMW tv{};
      tv.mask = TVIF_HANDLE | TVIF_CHILDREN;
      tv.hItem = parent->item;
      tv.cChildren = 1;
      ::SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    }
  }
}

void DialogWindowWin32::NodeChanged(const browser::Node& node) {
  if (!tree_) return;
  Entry& entry = EntryOf(node);
  const HTREEITEM item = entry.item;
  if (!item) return;  // it shows as the model has it when it goes into the tree
  const Programmatic quiet(programmatic_);
  TVITEMW shown{};
  shown.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  shown.hItem = item;
  ::SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&shown));
  const int image = ImageIndex(node.Image());
  if (shown.iImage != image || shown.iSelectedImage != image) {
    shown.iImage = image;
    shown.iSelectedImage = image;
    ::SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&shown));
  }
  if (IsExpanded(item) != node.Expanded()) {
    if (node.Expanded()) ShowChildren(entry);
    ::SendMessageW(tree_, TVM_EXPAND, node.Expanded() ? TVE_EXPAND : TVE_COLLAPSE, reinterpret_cast<LPARAM>(item));
  }
}

void DialogWindowWin32::EnsureVisible(const browser::Node& node) {
  if (!tree_) return;
  const HTREEITEM item = ShowWithAncestors(node);
  if (!item) return;
  // The model opened the ancestors and raised their events already.
  const Programmatic quiet(programmatic_);
  ::SendMessageW(tree_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
}

void DialogWindowWin32::DropHighlightChanged(const browser::Node* node) {
  if (!tree_) return;
  const HTREEITEM item = node ? ShowWithAncestors(*node) : nullptr;
  const Programmatic quiet(programmatic_);
  ::SendMessageW(tree_, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(item));
  // Some tree controls skip the change when the item is also the selected
  // one (or, to clear, when nothing is selected): the item states say it too.
  if (dropItem_ && dropItem_ != item) SetItemState(dropItem_, 0, TVIS_DROPHILITED);
  if (item) SetItemState(item, TVIS_DROPHILITED, TVIS_DROPHILITED);
  dropItem_ = item;
}

}  // namespace

std::unique_ptr<DialogWindow> Win32DialogFactory::CreateDialogWindow(DialogEvents& events) {
  HWND owner = nullptr;
  if (findOwner_) {
    owner = reinterpret_cast<HWND>(findOwner_());
    if (owner && !::IsWindow(owner)) owner = nullptr;
  }
  return std::make_unique<DialogWindowWin32>(events, owner);
}

}  // namespace kdr::dialog::win32
