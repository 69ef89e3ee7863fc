// The dialog's real window under Wine: its frame, layout at 96 DPI and tab
// order; the keys inside the modal show; the close request; the modal show
// itself; the tree mirroring the core's node model and raising the user's
// work; the pictures; the fonts the font settings reach.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/win32/Handle.h"
#include <commctrl.h>

#include "browser/TreeNodes.h"
#include "base/Failure.h"
#include "dialog/DialogControls.h"
#include "dialog/TreePictures.h"
#include "dialog/win32/Win32Dialog.h"
#include "fakes/EventLog.h"
#include "fakes/RecordingDialogEvents.h"
#include "fakes/RecordingSink.h"
#include "settings/MI18NUtilities.h"
#include "tests/win32/support/WinTestSupport.h"

namespace kdr::test {
namespace {

using dialog::win32::Win32DialogFactory;
using Log = std::vector<std::string>;

HWND AsHwnd(std::uintptr_t handle) { return reinterpret_cast<HWND>(handle); }
// The scoped handle types of the settings code are unwrapped to a plain integer first, then the
// overload above makes the window handle of it. The device context and GDI object helpers below
// take the same two steps, and ToGdiObject goes the other way.
HWND AsHwnd(settings::WindowHandle handle) { return AsHwnd(static_cast<std::uintptr_t>(handle)); }
HDC AsHdc(settings::DeviceContext dc) { return reinterpret_cast<HDC>(static_cast<std::uintptr_t>(dc)); }
HGDIOBJ AsGdiObject(settings::GdiObject object) {
  return reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(object));
}
settings::GdiObject ToGdiObject(HGDIOBJ object) {
  return settings::GdiObject{reinterpret_cast<std::uintptr_t>(object)};
}

// Vertical dots per inch of the screen: a null window asks for the device context of the whole
// screen, and the wrapper gives it back on return. Tests with fixed pixel numbers skip unless this
// is 96; the font tests scale their expected heights by it.
int ScreenDpiY() {
  const auto screen = win32::GetWindowDc(nullptr);
  return ::GetDeviceCaps(screen.get(), LOGPIXELSY);
}

// The window's text, at most 255 characters. The buffer starts zeroed, so a call that fails yields
// an empty string, not stale characters.
std::wstring TextOf(HWND window) {
  wchar_t buffer[256] = {};
  ::GetWindowTextW(window, buffer, 256);
  return buffer;
}

// The window's class name, cut at 63 characters, which is ample for the classes compared here.
// RefuseWindowOfClass also calls it on a window still being created, when the class is known
// already.
std::wstring ClassOf(HWND window) {
  wchar_t buffer[64] = {};
  ::GetClassNameW(window, buffer, 64);
  return buffer;
}

// A control's rectangle in the client coordinates of its parent. GetWindowRect answers in screen
// coordinates; the count of 2 makes MapWindowPoints treat the rectangle as its two corner points
// and shift both.
RECT RectInParent(HWND control) {
  RECT rect{};
  ::GetWindowRect(control, &rect);
  ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The description of the font a window says it uses. A window on the system font answers
// WM_GETFONT with null: that records a failure and returns a zeroed description, so the calling
// test goes on. The font stays the window's and is not deleted here.
LOGFONTW FontOf(HWND window) {
  LOGFONTW lf{};
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
  EXPECT_NE(font, nullptr);
  if (font) ::GetObjectW(font, sizeof lf, &lf);
  return lf;
}

// A visible top-level window of this thread, such as a host's main window.
class HostWindow {
 public:
  // STATIC is a class the system provides, so nothing has to be registered. The window starts
  // enabled, which lets a test see a modal show disable it and enable it again.
  HostWindow()
      : m_Window(::CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 90, 600, 450, nullptr,
                                   nullptr, ::GetModuleHandleW(nullptr), nullptr)) {}
  HWND get() const { return m_Window.get(); }

 private:
  win32::UniqueWindow m_Window;
};

// Runs steps inside the window's modal loop, each once the messages that the
// step before posted have been handled. A watchdog hides the window so that
// a broken case fails instead of hanging; a last step hides it in any case.
class InsideModal {
 public:
  // The steps are taken by value and kept for the whole show. With hideAtEnd false nothing is
  // added, so a step or an event handler has to end the show itself, or the watchdog will.
  InsideModal(dialog::DialogWindow& window, std::vector<std::function<void()>> steps, bool hideAtEnd = true)
      : m_Window(window), m_Steps(std::move(steps)) {
    if (hideAtEnd) m_Steps.push_back([this] { m_Window.Hide(); });
    // A message-only window receives the step and timer messages, so they stay apart from the
    // dialog's own. The subclass carries this object's address as its data, which is why copying
    // is deleted below.
    m_Helper.reset(::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
    ::SetWindowSubclass(m_Helper.get(), &InsideModal::Proc, 1, reinterpret_cast<DWORD_PTR>(this));
  }
  // The body runs before the members are destroyed, so the subclass is gone before the helper
  // window is, and Proc is not called with the address of a half-destroyed object.
  ~InsideModal() { ::RemoveWindowSubclass(m_Helper.get(), &InsideModal::Proc, 1); }
  InsideModal(const InsideModal&) = delete;
  InsideModal& operator=(const InsideModal&) = delete;

  // The timer and the first step message are set up before ShowModal, since that call returns only
  // when the show is over; both wait in the queue until the modal loop takes them. Nothing after
  // the show touches m_Window, because a handler may have destroyed it by then.
  void Run() {
    ::SetTimer(m_Helper.get(), kWatchdog, 10000, nullptr);
    ::PostMessageW(m_Helper.get(), kStep, 0, 0);
    m_Window.ShowModal();
    ::KillTimer(m_Helper.get(), kWatchdog);
  }
  // Set only by the watchdog. A test checks it after Run to tell a show that hung from one that
  // ended by itself.
  bool timedOut = false;
  // Counts the steps begun, not those finished, and is also the index of the next step to run.
  std::size_t stepsRun = 0;

 private:
  static constexpr UINT kStep = WM_APP + 50;
  static constexpr UINT_PTR kWatchdog = 9;

  // Runs for the helper window on the thread of the modal loop, so a step executes inside the loop
  // just as a message handler would. Messages other than the step and the watchdog's timer go on
  // down the subclass chain.
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<InsideModal*>(data);
    if (message == kStep) {
      self->Step();
      return 0;
    }
    // The timer message arrives once the queue holds no posted messages. That works because Step
    // posts nothing more when the steps are used up, so a show that nobody ends falls idle and the
    // ten seconds can run out.
    if (message == WM_TIMER && wParam == kWatchdog) {
      self->timedOut = true;
      ::KillTimer(window, kWatchdog);
      self->m_Window.Hide();
      return 0;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
  }

  // Runs the next step once the queue is quiet. Say a step posts A and B: the queue is then step
  // message, A, B. The step message finds A waiting and posts itself again behind B; A and B are
  // handled, and on its next arrival the queue is empty and the next step runs.
  void Step() {
    MSG pending{};
    // The peek looks without removing. Paint messages are left out of the filter, as a window not
    // yet repainted would hold the steps back. The limit of 50 rounds keeps a steady stream of
    // messages from putting the next step off for good.
    if (m_Settling < 50 &&
        ::PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE | PM_QS_POSTMESSAGE | PM_QS_INPUT | PM_QS_SENDMESSAGE)) {
      ++m_Settling;  // the last step's messages first
      ::PostMessageW(m_Helper.get(), kStep, 0, 0);
      return;
    }
    m_Settling = 0;
    // A step message is posted along with the last step too; it finds no step left and ends the
    // chain here.
    if (stepsRun >= m_Steps.size()) return;
    // The counter moves on and the next step message is posted before the step is called, so that
    // message stands ahead of whatever the step posts, and the settling above then lets those
    // messages go first.
    const auto step = m_Steps[stepsRun++];
    ::PostMessageW(m_Helper.get(), kStep, 0, 0);
    step();
  }

  dialog::DialogWindow& m_Window;
  std::vector<std::function<void()>> m_Steps;
  win32::UniqueWindow m_Helper;
  int m_Settling = 0;
};

// One dialog window with the recording events and the core's node model as
// the window's tree shows it.
struct Rig {
  explicit Rig(Win32DialogFactory&& factory = {})
      : events(log), window(factory.CreateDialogWindow(events)), nodes(window->TreeView(), &events) {}

  // Asks the window object anew at each call, so it may not be used after rig.window has been
  // reset. Tests that destroy the object keep the handle in a variable beforehand.
  HWND dlg() const { return AsHwnd(window->hWnd()); }
  // The values of Control double as the child window ids, 101 to 106 for the six controls, so the
  // dialog finds a control by its number.
  HWND control(Control id) const { return ::GetDlgItem(dlg(), static_cast<int>(id)); }
  HWND tree() const { return control(Control::TreeView1); }
  // Moves the focus through the dialog manager, TRUE meaning that wParam is a window handle.
  // Unlike a bare SetFocus this also moves the default button's look along. It is sent, not
  // posted, so the focus has moved when the call returns.
  void Focus(Control id) const { ::SendMessageW(dlg(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control(id)), TRUE); }
  // Posts a key press to whatever has the focus at this moment, so Focus comes first. It has to be
  // posted: the message then passes through the modal loop, where the form sees a key before the
  // control does; a sent message would go straight to the control.
  void PostKey(UINT vk) const { ::PostMessageW(::GetFocus(), WM_KEYDOWN, vk, 1); }

  // Shows the window modally and runs the steps inside; false on a hang.
  bool Modal(std::vector<std::function<void()>> steps, bool hideAtEnd = true) {
    InsideModal modal(*window, std::move(steps), hideAtEnd);
    modal.Run();
    return !modal.timedOut;
  }
  // The events recorded so far, without the key previews unless asked.
  Log Events(bool withKeys = false) const {
    Log out;
    for (const auto& e : log.entries) {
      // A search that may start only at position 0 is a test for a prefix: the entry is kept
      // unless it begins with the key handler's name.
      if (withKeys || e.rfind("Form_KeyDown", 0) != 0) out.push_back(e);
    }
    return out;
  }

  HTREEITEM ItemOf(const browser::Node& node) const { return Find(TVI_ROOT, &node); }
  // Depth-first search for the item whose lParam is the node's address, the link between the
  // control and the model. It yields null for a node not yet put into the control, as happens
  // below a folder that was not opened. The time grows with the number of items, each costing
  // several messages.
  HTREEITEM Find(HTREEITEM under, const browser::Node* node) const {
    auto item =
        reinterpret_cast<HTREEITEM>(::SendMessageW(tree(), TVM_GETNEXTITEM, under == TVI_ROOT ? TVGN_ROOT : TVGN_CHILD,
                                                   reinterpret_cast<LPARAM>(under == TVI_ROOT ? nullptr : under)));
    for (; item; item = reinterpret_cast<HTREEITEM>(
                     ::SendMessageW(tree(), TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
      TVITEMW tv{};
      tv.mask = TVIF_HANDLE | TVIF_PARAM;
      tv.hItem = item;
      ::SendMessageW(tree(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
      if (tv.lParam == reinterpret_cast<LPARAM>(node)) return item;
      if (const HTREEITEM below = Find(item, node)) return below;
    }
    return nullptr;
  }
  // The state bits asked for, masked once more because the answer may carry bits outside the mask.
  // Tests compare the result with the flag itself or with 0.
  UINT State(const browser::Node& node, UINT mask) const {
    return static_cast<UINT>(::SendMessageW(tree(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(ItemOf(node)), mask) &
                             mask);
  }
  // The item's text is read into the rig's own buffer, so the text of one result holds only until
  // the next call. For a node that has no item the result's hItem is null, which a test can assert
  // on.
  TVITEMW Item(const browser::Node& node) {
    TVITEMW tv{};
    tv.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    tv.hItem = ItemOf(node);
    tv.pszText = text;
    tv.cchTextMax = 260;
    ::SendMessageW(tree(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return tv;
  }
  // The rectangle of the label alone, in the tree's client coordinates: TRUE leaves out the lines,
  // the sign and the picture. The item has to be on view, since the control gives no rectangle for
  // one below a closed folder.
  RECT LabelRect(const browser::Node& node) const {
    RECT rect{};
    const HTREEITEM item = ItemOf(node);
    std::memcpy(&rect, &item, sizeof item);  // TVM_GETITEMRECT takes the item in the rectangle
    ::SendMessageW(tree(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect));
    return rect;
  }
  // A point well inside the label: 3 pixels in from its left edge, at half its height. A label
  // from 38 to 70 across and 0 to 16 down gives 41, 8.
  POINT LabelPoint(const browser::Node& node) const {
    const RECT r = LabelRect(node);
    return POINT{r.left + 3, (r.top + r.bottom) / 2};
  }
  // The node's plus or minus sign, found by the tree's own hit test.
  POINT ButtonPoint(const browser::Node& node) const {
    // The sign lies left of the label, so the search walks along the row's middle from x = 0 up to
    // the label and stops at the first pixel that the tree calls this item's button. A node
    // without children has no sign; that records a failure and gives 0, 0.
    const RECT r = LabelRect(node);
    const int y = (r.top + r.bottom) / 2;
    for (int x = 0; x < r.left; ++x) {
      TVHITTESTINFO hit{};
      hit.pt = POINT{x, y};
      ::SendMessageW(tree(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
      if (hit.hItem == ItemOf(node) && (hit.flags & TVHT_ONITEMBUTTON)) return hit.pt;
    }
    ADD_FAILURE() << "no button found";
    return POINT{0, 0};
  }
  // Press and release are posted together, so a control that waits for the release once it has the
  // press finds it in the queue. The defaults make a left click; the other buttons pass their own
  // messages and key flag.
  void PostClick(POINT at, UINT down = WM_LBUTTONDOWN, UINT up = WM_LBUTTONUP, WPARAM keys = MK_LBUTTON) const {
    ::PostMessageW(tree(), down, keys, MAKELPARAM(at.x, at.y));
    ::PostMessageW(tree(), up, 0, MAKELPARAM(at.x, at.y));
  }
  // The selected item, or null when there is none.
  HTREEITEM Caret() const {
    return reinterpret_cast<HTREEITEM>(::SendMessageW(tree(), TVM_GETNEXTITEM, TVGN_CARET, 0));
  }

  // The order of these members matters: the events write to the log, the window reports to the
  // events, and the nodes fill the window's tree. They are built from top to bottom and destroyed
  // in reverse, so each goes before what it depends on.
  EventLog log;
  RecordingDialogEvents events;
  std::unique_ptr<dialog::DialogWindow> window;
  browser::Nodes nodes;
  wchar_t text[260] = {};  // the last item's text, read by Item()
};

// ---- The frame and the layout ------------------------------------------------

TEST(Win32DialogFrame, FixedDialogFrameOwnedHiddenAndOutOfTheTaskBar) {
  Rig rig;
  const HWND dlg = rig.dlg();
  ASSERT_TRUE(::IsWindow(dlg));
  const auto style = static_cast<DWORD>(::GetWindowLongW(dlg, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(::GetWindowLongW(dlg, GWL_EXSTYLE));
  // Without a system menu the caption shows no close button, and without a thick frame the user
  // cannot resize the window.
  EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
  // WS_CAPTION is two bits, the border and the dialog frame. The whole value is compared, because
  // a test for nonzero would also pass with just one of them set.
  EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  EXPECT_EQ(style & (WS_POPUP | WS_CHILD), static_cast<DWORD>(WS_POPUP));
  EXPECT_EQ(style & WS_VISIBLE, 0u) << "built hidden";
  EXPECT_NE(exStyle & WS_EX_DLGMODALFRAME, 0u);
  EXPECT_EQ(exStyle & (WS_EX_APPWINDOW | WS_EX_TOOLWINDOW), 0u);
  // For a popup GW_OWNER names the owner, not a parent. A factory without an owner policy gives
  // the dialog an owner of its own, which stays hidden.
  const HWND owner = ::GetWindow(dlg, GW_OWNER);
  ASSERT_NE(owner, nullptr) << "an unowned popup shows in the task bar";
  EXPECT_FALSE(::IsWindowVisible(owner));
  EXPECT_EQ(ClassOf(dlg), L"#32770");
  EXPECT_EQ(TextOf(dlg), L"frmFileNew");
}

// Refuses the first window of a class this thread creates from now on, as a
// system without a desktop would refuse them all.
class RefuseWindowOfClass {
 public:
  // The hook is limited to this thread, so it needs no module handle. The hook procedure gets no
  // pointer to the object and finds the class name in a static member; one such object may
  // therefore exist at a time, and the name must outlive it.
  explicit RefuseWindowOfClass(const wchar_t* windowClass)
      : m_Hook(::SetWindowsHookExW(WH_CBT, &Proc, nullptr, ::GetCurrentThreadId())) {
    s_Class = windowClass;
  }
  ~RefuseWindowOfClass() { ::UnhookWindowsHookEx(m_Hook); }
  bool hooked() const { return m_Hook != nullptr; }

 private:
  static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam) {
    // At this point the new window's handle is valid and its class can be read. Class names ignore
    // case, hence the comparison without case. Returning nonzero makes the system drop the window
    // and the create call return null.
    if (code == HCBT_CREATEWND && s_Class && _wcsicmp(ClassOf(reinterpret_cast<HWND>(wParam)).c_str(), s_Class) == 0) {
      // Cleared at the first match, so later windows of the class are made. With Button only the
      // first button is refused, and with Static the hidden owner, made before the label.
      s_Class = nullptr;
      return 1;
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
  }
  static inline const wchar_t* s_Class = nullptr;
  HHOOK m_Hook;
};

// Returning TRUE keeps the enumeration going; FALSE would stop it after the first window.
BOOL CALLBACK CountWindow(HWND, LPARAM counter) {
  ++*reinterpret_cast<int*>(counter);
  return TRUE;
}

// Counts this thread's top-level windows, hidden ones too, so an owner or a dialog left behind by
// a failed creation shows up. Child windows are not counted; they go with their parent.
int ThreadWindowCount() {
  int count = 0;
  ::EnumThreadWindows(::GetCurrentThreadId(), &CountWindow, reinterpret_cast<LPARAM>(&count));
  return count;
}

TEST(Win32DialogFrame, AWindowTheSystemRefusesIsReportedAsSuchNotAsOutOfMemory) {
  // The hidden owner, the dialog, its first control, its tree.
  for (const wchar_t* refused : {L"Static", L"#32770", L"Button", WC_TREEVIEWW}) {
    SCOPED_TRACE(ToUtf8(refused));
    // Taken afresh for each class, so that windows of other tests on this thread do not upset the
    // comparison at the end.
    const int windowsBefore = ThreadWindowCount();
    EventLog log;
    RecordingDialogEvents events(log);
    FailureDetails failure;
    {
      // The inner block takes the hook away before the checks. The failure's details are copied
      // out of the handler, so that they can be examined after both the exception and the hook are
      // gone.
      RefuseWindowOfClass refuse(refused);
      ASSERT_TRUE(refuse.hooked());
      try {
        Win32DialogFactory().CreateDialogWindow(events);
        ADD_FAILURE() << "the window was made";
      } catch (const Failure& f) {
        failure = f.details();
      }
    }
    EXPECT_NE(failure.number, err::kOutOfMemory);
    // An HRESULT that reports an error has its top bit set, which makes it negative as a signed
    // number.
    EXPECT_TRUE(failure.number < 0) << failure.number;  // an HRESULT of the system's
    EXPECT_EQ(failure.description.rfind(L"Cannot create the dialog window", 0), 0u) << ToUtf8(failure.description);
    EXPECT_EQ(ThreadWindowCount(), windowsBefore) << "a window made before the refusal is left";
  }
}

TEST(Win32DialogFrame, ClientAreaAndControlsPlacedFromTheirTwipsAt96Dpi) {
  // A twip is 1/1440 inch, so at 96 dots per inch 15 twips make one pixel: 6645 / 15 = 443 and
  // 3960 / 15 = 264. At another resolution the fixed numbers below would not hold.
  if (ScreenDpiY() != 96) GTEST_SKIP() << "the screen is not at 96 DPI";
  Rig rig;
  RECT client{};
  ::GetClientRect(rig.dlg(), &client);
  EXPECT_EQ(client.right, 443);   // 6645 twips
  EXPECT_EQ(client.bottom, 264);  // 3960 twips

  struct Case {
    Control id;
    const wchar_t* windowClass;
    const wchar_t* caption;
    RECT pixels;  // left, top, right, bottom
  };
  // Twips / 15: e.g. cmdOK 4545, 360, 2040 x 315 -> 303, 24, 136 x 21.
  const Case cases[] = {
      {Control::cmdOK, L"Button", L"cmdOK", {303, 24, 303 + 136, 24 + 21}},
      {Control::cmdCancel, L"Button", L"cmdCancel", {303, 53, 303 + 136, 53 + 21}},
      {Control::cmdSetAsDefault, L"Button", L"cmdSetAsDefault", {303, 82, 303 + 136, 82 + 21}},
      {Control::cmdHelp, L"Button", L"cmdHelp", {303, 111, 303 + 136, 111 + 21}},
      {Control::lblTemplates, L"Static", L"lblTemplates", {8, 6, 8 + 265, 6 + 17}},
      {Control::TreeView1, L"SysTreeView32", L"", {8, 24, 8 + 289, 24 + 233}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.id));
    const HWND control = rig.control(c.id);
    ASSERT_NE(control, nullptr);
    // Compared in the dialog's client coordinates, so neither the frame's thickness nor the place
    // on the screen enters into it.
    const RECT r = RectInParent(control);
    EXPECT_EQ(r.left, c.pixels.left);
    EXPECT_EQ(r.top, c.pixels.top);
    EXPECT_EQ(r.right, c.pixels.right);
    EXPECT_EQ(r.bottom, c.pixels.bottom);
    EXPECT_EQ(_wcsicmp(ClassOf(control).c_str(), c.windowClass), 0) << ClassOf(control).size();
    EXPECT_EQ(TextOf(control), c.caption);
    // A child of a hidden parent counts as not visible even when its own visible flag is set, so
    // the control is held to being visible only while the dialog itself is.
    EXPECT_TRUE(::IsWindowVisible(control) || !::IsWindowVisible(rig.dlg()));
    EXPECT_TRUE(::IsWindowEnabled(control));
  }
}

TEST(Win32DialogFrame, TabOrderControlIdsAndTheDefaultButton) {
  Rig rig;
  // The order of the child windows is what the dialog manager walks for the Tab key, so it is read
  // directly from the window chain, first child to last.
  std::vector<int> zOrder;
  for (HWND child = ::GetWindow(rig.dlg(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    zOrder.push_back(::GetDlgCtrlID(child));
  }
  EXPECT_EQ(zOrder, (std::vector<int>{101, 102, 103, 104, 105, 106}));

  // Tab goes from OK through the buttons to the tree (the label takes no
  // focus) and round again.
  std::vector<int> tabs;
  HWND at = rig.control(Control::cmdOK);
  for (int i = 0; i < 5; ++i) {
    at = ::GetNextDlgTabItem(rig.dlg(), at, FALSE);
    tabs.push_back(::GetDlgCtrlID(at));
  }
  EXPECT_EQ(tabs, (std::vector<int>{102, 103, 104, 106, 101}));

  // The answer packs the default button's id in the low word and a flag that there is one in the
  // high word.
  EXPECT_EQ(::SendMessageW(rig.dlg(), DM_GETDEFID, 0, 0), MAKELONG(101, DC_HASDEFID));
  // The low four bits of a button's style hold its type, a number and not separate flags, so they
  // are cut out and compared as a whole.
  EXPECT_EQ(::GetWindowLongW(rig.control(Control::cmdOK), GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
  for (Control other : {Control::cmdCancel, Control::cmdSetAsDefault, Control::cmdHelp}) {
    EXPECT_EQ(::GetWindowLongW(rig.control(other), GWL_STYLE) & 0x0F, BS_PUSHBUTTON);
  }
  // No control has the ids that the dialog manager itself uses for Enter and Escape. Escape
  // therefore clicks nothing, and the form decides what it means.
  EXPECT_EQ(::GetDlgItem(rig.dlg(), IDOK), nullptr);
  EXPECT_EQ(::GetDlgItem(rig.dlg(), IDCANCEL), nullptr);

  const auto treeStyle = static_cast<DWORD>(::GetWindowLongW(rig.tree(), GWL_STYLE));
  const DWORD wanted = TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_TABSTOP;
  EXPECT_EQ(treeStyle & wanted, wanted);
  EXPECT_EQ(treeStyle & TVS_EDITLABELS, 0u);
}

TEST(Win32DialogFrame, CaptionsAndEnabledFlagsByControlId) {
  Rig rig;
  // Runs through the table of controls and passes over entries without a caption text. The id goes
  // into the text, as in "&Text 101", so a caption that landed on the wrong control would be
  // noticed.
  for (const auto& control : dialog::kDialogControls) {
    if (control.captionText == 0) continue;
    const Control id = control.id;
    rig.window->SetCaption(id, L"&Text " + std::to_wstring(static_cast<int>(id)));
    EXPECT_EQ(TextOf(rig.control(id)), L"&Text " + std::to_wstring(static_cast<int>(id)));
  }
  // Control::Form stands for the dialog itself, so this sets the title bar's text.
  rig.window->SetCaption(Control::Form, L"New from template");
  EXPECT_EQ(TextOf(rig.dlg()), L"New from template");
  try {
    rig.window->SetCaption(Control::TreeView1, L"x");
    ADD_FAILURE() << "the tree has no caption";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.details().number, err::kNotSupported);
  }

  for (Control id : {Control::cmdOK, Control::cmdSetAsDefault}) {
    rig.window->SetEnabled(id, false);
    // Checked both through the window object and on the real control, since either alone could
    // agree with a state that the other does not have.
    EXPECT_FALSE(rig.window->Enabled(id));
    EXPECT_FALSE(::IsWindowEnabled(rig.control(id)));
    rig.window->SetEnabled(id, true);
    EXPECT_TRUE(rig.window->Enabled(id));
    EXPECT_TRUE(::IsWindowEnabled(rig.control(id)));
  }
}

TEST(Win32DialogFrame, DisablingTheFocusedButtonMovesTheFocusOn) {
  // A disabled control takes no keys: were the focus left on it, the dialog
  // would answer no key at all.
  for (Control id : {Control::cmdOK, Control::cmdSetAsDefault}) {
    SCOPED_TRACE(static_cast<int>(id));
    Rig rig;
    HWND before = nullptr, after = nullptr;
    ASSERT_TRUE(rig.Modal({[&] {
      rig.Focus(id);
      // The focus is read before and after within the same step. The first reading proves that the
      // button really had it, without which the second would show nothing.
      before = ::GetFocus();
      rig.window->SetEnabled(id, false);
      after = ::GetFocus();
    }}));
    EXPECT_EQ(before, rig.control(id));
    EXPECT_NE(after, rig.control(id));
    // It is not enough that the focus left the button: it must rest on an enabled control inside
    // the dialog, which then gets the next key.
    EXPECT_TRUE(after != nullptr && ::IsChild(rig.dlg(), after) && ::IsWindowEnabled(after));
  }
}

// ---- Keys inside the modal show ----------------------------------------------------

TEST(Win32DialogKeys, EscapeReachesFormKeyDownFromAnyControl) {
  for (Control focus : {Control::TreeView1, Control::cmdCancel, Control::cmdOK, Control::cmdHelp}) {
    SCOPED_TRACE(static_cast<int>(focus));
    Rig rig;
    // Hides the window from within the key handler, which ends the modal loop. The prefix ends in
    // a comma so that only key code 27 matches, whatever the shift state after it.
    rig.events.after = [&](const std::string& e) {
      if (e.rfind("Form_KeyDown(27,", 0) == 0) rig.window->Hide();
    };
    HWND focused = nullptr;
    ASSERT_TRUE(rig.Modal({[&] {
      rig.Focus(focus);
      focused = ::GetFocus();
      rig.PostKey(VK_ESCAPE);
    }}));
    EXPECT_EQ(focused, rig.control(focus));
    // Nothing else: Escape is bound to no button.
    EXPECT_EQ(rig.Events(true), (Log{"Form_KeyDown(27,0)"}));
    EXPECT_FALSE(::IsWindowVisible(rig.dlg()));
  }
}

TEST(Win32DialogKeys, EnterClicksTheDefaultButtonOrTheFocusedOne) {
  // With the focus on the tree, Enter goes to the default button and does nothing if that is
  // disabled; with the focus on a button it clicks that button. The key preview comes first in all
  // four cases.
  struct Case {
    const char* name;
    Control focus;
    bool okEnabled;
    Log expected;
  };
  const Case cases[] = {
      {"tree, OK enabled", Control::TreeView1, true, {"Form_KeyDown(13,0)", "cmdOK_Click"}},
      {"tree, OK disabled", Control::TreeView1, false, {"Form_KeyDown(13,0)"}},
      {"Cancel focused", Control::cmdCancel, true, {"Form_KeyDown(13,0)", "cmdCancel_Click"}},
      {"Help focused, OK disabled", Control::cmdHelp, false, {"Form_KeyDown(13,0)", "cmdHelp_Click"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.window->SetEnabled(Control::cmdOK, c.okEnabled);
    // The key is only posted here. The empty second step makes the queue settle once more before
    // the hide, in case handling the key posts further messages.
    ASSERT_TRUE(rig.Modal({[&] {
                             rig.Focus(c.focus);
                             rig.PostKey(VK_RETURN);
                           },
                           [] {}}));
    EXPECT_EQ(rig.Events(true), c.expected);
  }
}

TEST(Win32DialogKeys, AKeyTakenByFormKeyDownGoesNoFurther) {
  Rig rig;
  auto& folder = rig.nodes.Add(L"F", L"Folder", browser::kImageClosedFolder);
  rig.nodes.Add(L"F", browser::Relationship::Child, L"F\\a.kdr", L"a.kdr", browser::kImageTemplate);
  // The recording handler marks these two keys as taken. Passed on, Enter would click OK and the
  // right arrow would open the selected folder, so the log and the folder's state both show
  // whether they stopped.
  rig.events.takenKeys = {VK_RETURN, VK_RIGHT};
  ASSERT_TRUE(rig.Modal({[&] {
    rig.Focus(Control::TreeView1);
    ::SendMessageW(rig.tree(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(rig.ItemOf(folder)));
    rig.PostKey(VK_RETURN);
    rig.PostKey(VK_RIGHT);
  }}));
  EXPECT_EQ(rig.Events(true), (Log{"Form_KeyDown(13,0)", "Form_KeyDown(39,0)"}));
  // Checked in the model and in the control, as the two could fall out of step.
  EXPECT_FALSE(folder.Expanded());
  EXPECT_EQ(rig.State(folder, TVIS_EXPANDED), 0u);
}

TEST(Win32DialogKeys, AltF4IsPreviewedWithAltAndAsksToClose) {
  Rig rig;
  rig.events.after = [&](const std::string& e) {
    if (e == "Form_CloseRequested") rig.window->Hide();
  };
  // Bit 29 of the message's last argument says that Alt is down, and its low word is a repeat
  // count of 1. The default handling turns Alt+F4 into a close command, which arrives as a close
  // request after the key preview: 115 is F4 and 4 is Alt.
  ASSERT_TRUE(rig.Modal({[&] {
                           rig.Focus(Control::cmdCancel);
                           ::PostMessageW(::GetFocus(), WM_SYSKEYDOWN, VK_F4, 0x20000001);  // Alt held
                         },
                         [] {}}));
  EXPECT_EQ(rig.Events(true), (Log{"Form_KeyDown(115,4)", "Form_CloseRequested"}));
  EXPECT_TRUE(::IsWindow(rig.dlg())) << "the logic, not the window, ends a close";
}

TEST(Win32DialogKeys, AltWithACaptionsAccessKeyFocusesTheTreeOrClicksTheButton) {
  struct Case {
    const char* name;
    bool withKeys;  // the captions carry access keys
    UINT key;
    Control focused;  // afterwards
    Log events;
  };
  const Case cases[] = {
      {"the label's key", true, 'T', Control::TreeView1, {}},
      {"a button's key", true, 'D', Control::cmdSetAsDefault, {"cmdSetAsDefault_Click"}},
      {"a key no caption has", true, 'X', Control::cmdOK, {}},
      {"captions without keys", false, 'T', Control::cmdOK, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    const auto caption = [&](const std::wstring& text) {
      std::wstring shown = text;
      if (!c.withKeys) shown.erase(shown.find(L'&'), 1);
      // Takes out the one ampersand. Each caption passed in has one; without it the search would
      // give no position and erase would throw.
      return shown;
    };
    // A label takes no focus, so its access key moves on to the next control in tab order that
    // does, the tree. A button's access key moves the focus to the button and clicks it.
    rig.window->SetCaption(Control::lblTemplates, caption(L"&Templates:"));
    rig.window->SetCaption(Control::cmdOK, caption(L"&OK"));
    rig.window->SetCaption(Control::cmdCancel, caption(L"&Cancel"));
    rig.window->SetCaption(Control::cmdSetAsDefault, caption(L"Set as &Default"));
    rig.window->SetCaption(Control::cmdHelp, caption(L"&Help"));
    HWND focused = nullptr;
    // The press carries the Alt bit; the release carries it too, along with the bits for a key
    // that was down and is now going up. The message loop makes a character message of the press,
    // and by that character the dialog manager looks for the caption.
    ASSERT_TRUE(rig.Modal({[&] {
                             ::PostMessageW(::GetFocus(), WM_SYSKEYDOWN, c.key, 0x20000001);  // Alt held
                             ::PostMessageW(::GetFocus(), WM_SYSKEYUP, c.key, 0xE0000001);
                           },
                           [&] { focused = ::GetFocus(); }}));
    EXPECT_EQ(focused, rig.control(c.focused));
    EXPECT_EQ(rig.Events(), c.events);
    // The letter's virtual key code equals its character code, so T gives "Form_KeyDown(84,4)".
    // The list without previews was compared above, so this checks only what came first.
    EXPECT_EQ(rig.Events(true).front(), "Form_KeyDown(" + std::to_string(c.key) + ",4)") << "previewed first";
  }
}

TEST(Win32DialogKeys, AFailingHandlerStaysInsideTheWindow) {
  Rig rig;
  // Both handlers are set to fail. The log shows that a failure in the key handler does not count
  // as taking the key, since the click on OK still follows, and that the second Enter works as the
  // first did.
  rig.events.failing = {DialogHandler::Form_KeyDown, DialogHandler::cmdOK_Click};
  ASSERT_TRUE(rig.Modal({[&] {
                           rig.Focus(Control::TreeView1);
                           rig.PostKey(VK_RETURN);
                         },
                         [&] { rig.PostKey(VK_RETURN); }}));
  // The loop went on after each failure; the key went on to the dialog manager.
  EXPECT_EQ(rig.Events(true), (Log{"Form_KeyDown(13,0)", "cmdOK_Click", "Form_KeyDown(13,0)", "cmdOK_Click"}));
}

// ---- The close request and the modal show -----------------------------------------

TEST(Win32DialogModal, CloseRequestGoesToTheLogicAndTheWindowStays) {
  Rig rig;
  bool visibleWhenAsked = false;
  rig.events.after = [&](const std::string& e) {
    if (e != "Form_CloseRequested") return;
    // Read inside the handler, since the next line hides the window and a later reading would tell
    // nothing.
    visibleWhenAsked = ::IsWindowVisible(rig.dlg()) != FALSE;
    rig.window->Hide();
  };
  ASSERT_TRUE(rig.Modal({[&] { ::PostMessageW(rig.dlg(), WM_CLOSE, 0, 0); }, [] {}}));
  EXPECT_EQ(rig.Events(true), (Log{"Form_CloseRequested"}));
  EXPECT_TRUE(visibleWhenAsked);
  EXPECT_TRUE(::IsWindow(rig.dlg()));
  EXPECT_FALSE(::IsWindowVisible(rig.dlg()));
}

TEST(Win32DialogModal, IdOkAndIdCancelFromTheDialogManagerDoNothing) {
  Rig rig;
  // The dialog manager can send these two ids by itself even though no control bears them. They
  // must not be taken for clicks on the dialog's own OK and Cancel buttons, which have other ids.
  ASSERT_TRUE(rig.Modal({[&] {
                           ::PostMessageW(rig.dlg(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                           ::PostMessageW(rig.dlg(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                         },
                         [] {}}));
  EXPECT_EQ(rig.Events(true), Log{});
  EXPECT_TRUE(::IsWindow(rig.dlg()));
}

TEST(Win32DialogModal, ButtonsRaiseTheirClicks) {
  Rig rig;
  // Done inside the show because a button may ignore BM_CLICK while its dialog is not active. The
  // clicks are sent, so each handler has run before the next click, and the log follows the order
  // of the table.
  ASSERT_TRUE(rig.Modal({[&] {
    for (const auto& control : dialog::kDialogControls) {
      if (dialog::IsButton(control.kind)) ::SendMessageW(rig.control(control.id), BM_CLICK, 0, 0);
    }
  }}));
  EXPECT_EQ(rig.Events(), (Log{"cmdOK_Click", "cmdCancel_Click", "cmdSetAsDefault_Click", "cmdHelp_Click"}));
}

TEST(Win32DialogModal, ShowDisablesTheOtherWindowsUntilHidden) {
  HostWindow host;
  Rig rig;
  // The starting values are the failing ones: had the step not run, the checks below would not
  // pass by accident.
  bool shown = false, hostEnabled = true;
  HWND focus = nullptr;
  ASSERT_TRUE(rig.Modal({[&] {
    shown = ::IsWindowVisible(rig.dlg()) != FALSE;
    hostEnabled = ::IsWindowEnabled(host.get()) != FALSE;
    focus = ::GetFocus();
  }}));
  EXPECT_TRUE(shown);
  EXPECT_FALSE(hostEnabled);
  EXPECT_EQ(focus, rig.control(Control::cmdOK)) << "the first control in tab order";
  EXPECT_TRUE(::IsWindowEnabled(host.get()));
  EXPECT_FALSE(::IsWindowVisible(rig.dlg()));

  // A second show works the same way, with OK disabled the focus goes to Cancel.
  rig.window->SetEnabled(Control::cmdOK, false);
  ::SetFocus(nullptr);
  ASSERT_TRUE(rig.Modal({[&] {
    hostEnabled = ::IsWindowEnabled(host.get()) != FALSE;
    focus = ::GetFocus();
  }}));
  EXPECT_FALSE(hostEnabled);
  EXPECT_EQ(focus, rig.control(Control::cmdCancel));
  EXPECT_TRUE(::IsWindowEnabled(host.get()));
}

// Moving the focus among buttons also moves the default button's mark. A second show must put back
// both, or Enter would click the button that was focused when the window was last hidden.
TEST(Win32DialogModal, EveryShowStartsTheFocusWhereTheFirstDoesSoEnterMeansOk) {
  struct Case {
    const char* name;
    Control focusedWhenHidden;
    bool byEscape;  // hidden by the key handler, else by Hide() (a button's handler, Deactivate)
  };
  const Case cases[] = {{"Help, then Escape", Control::cmdHelp, true},
                        {"Cancel, then hidden", Control::cmdCancel, false},
                        {"Set as Default, then Escape", Control::cmdSetAsDefault, true},
                        {"the tree, then hidden", Control::TreeView1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.events.after = [&](const std::string& e) {
      if (e.rfind("Form_KeyDown(27,", 0) == 0) rig.window->Hide();
    };
    HWND first = nullptr;
    ASSERT_TRUE(rig.Modal({[&] {
                             first = ::GetFocus();
                             rig.Focus(c.focusedWhenHidden);
                             if (c.byEscape) rig.PostKey(VK_ESCAPE);
                           },
                           [] {}},
                          !c.byEscape));
    EXPECT_EQ(first, rig.control(Control::cmdOK));
    // The first show's entries are dropped, so the final comparison covers only the second one.
    rig.log.entries.clear();
    HWND again = nullptr;
    LONG okStyle = 0;
    ASSERT_TRUE(rig.Modal({[&] {
                             again = ::GetFocus();
                             // Read before the Enter key is handled, to tell the look of the
                             // default button apart from what the key does.
                             okStyle = ::GetWindowLongW(rig.control(Control::cmdOK), GWL_STYLE) & 0x0F;
                             rig.PostKey(VK_RETURN);
                           },
                           [] {}}));
    EXPECT_EQ(again, rig.control(Control::cmdOK));
    EXPECT_EQ(okStyle, BS_DEFPUSHBUTTON);
    EXPECT_EQ(rig.Events(), (Log{"cmdOK_Click"}));
  }
}

// The middle of a window in screen coordinates. 120 to 720 across and 90 to 540 down gives 420,
// 315. The division drops halves, so the callers allow a difference of one pixel.
POINT Centre(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST(Win32DialogModal, CentredOverTheActiveWindowWhenGivenNoOwner) {
  HostWindow host;
  ::SetForegroundWindow(host.get());
  ::SetActiveWindow(host.get());
  // The system may refuse to activate a window. Without an active host the test would measure
  // something else, so it stops here.
  ASSERT_EQ(::GetActiveWindow(), host.get());
  Rig rig;
  POINT centre{};
  ASSERT_TRUE(rig.Modal({[&] { centre = Centre(rig.dlg()); }}));
  const POINT expected = Centre(host.get());
  EXPECT_NEAR(centre.x, expected.x, 1);
  EXPECT_NEAR(centre.y, expected.y, 1);
}

TEST(Win32DialogModal, CentredOnTheWorkAreaWithNoWindowOfThisProcessActive) {
  // True for a window that belongs to this process, and false for null. The foreground window can
  // belong to another program, so its process is compared and not merely its presence.
  const auto ours = [](HWND window) {
    DWORD process = 0;
    if (window) ::GetWindowThreadProcessId(window, &process);
    return window && process == ::GetCurrentProcessId();
  };
  if (ours(::GetActiveWindow()) || ours(::GetForegroundWindow())) GTEST_SKIP() << "a window of ours is active";
  Rig rig;
  POINT centre{};
  ASSERT_TRUE(rig.Modal({[&] { centre = Centre(rig.dlg()); }}));
  // The work area is the screen without the task bar, so its middle need not be the middle of the
  // screen.
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_NEAR(centre.x, (work.left + work.right) / 2, 1);
  EXPECT_NEAR(centre.y, (work.top + work.bottom) / 2, 1);
}

TEST(Win32DialogModal, OwnedByAndCentredOverTheOwnerThePolicyNames) {
  HostWindow host;
  ::SetWindowPos(host.get(), nullptr, 40, 30, 700, 520, SWP_NOZORDER);
  // The factory is given a function that names the owner. The host then owns the dialog directly,
  // in place of the hidden window seen in the frame test. At 40, 30 with 700 by 520 pixels, the
  // host's centre is 390, 290.
  Rig rig(Win32DialogFactory([&] { return reinterpret_cast<dialog::WindowHandle>(host.get()); }));
  EXPECT_EQ(::GetWindow(rig.dlg(), GW_OWNER), host.get());
  POINT centre{};
  ASSERT_TRUE(rig.Modal({[&] { centre = Centre(rig.dlg()); }}));
  const POINT expected = Centre(host.get());
  EXPECT_NEAR(centre.x, expected.x, 1);
  EXPECT_NEAR(centre.y, expected.y, 1);
}

TEST(Win32DialogModal, QuitEndsTheLoopAndIsPostedAgain) {
  HostWindow host;
  Rig rig;
  // Nothing hides the window here: the quit message alone has to end the loop. An inner loop that
  // takes WM_QUIT must post it again, or the program's main loop would go on running.
  InsideModal modal(*rig.window, {[] { ::PostQuitMessage(7); }}, /*hideAtEnd=*/false);
  modal.Run();
  EXPECT_FALSE(modal.timedOut);
  MSG msg{};
  // Checks that the message is back in the queue with its exit code, and takes it out, so that it
  // does not end the modal loop of a later test on this thread.
  ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(::IsWindowVisible(rig.dlg()));
  EXPECT_TRUE(::IsWindowEnabled(host.get()));
}

TEST(Win32DialogModal, DestroyingTheObjectDestroysTheWindowAndItsOwner) {
  Rig rig;
  // Both handles are read before the reset; afterwards there is no object left to ask.
  const HWND dlg = rig.dlg();
  const HWND owner = ::GetWindow(dlg, GW_OWNER);
  rig.window.reset();
  EXPECT_FALSE(::IsWindow(dlg));
  EXPECT_FALSE(::IsWindow(owner));
}

TEST(Win32DialogModal, DestroyedByAHandlerInsideTheLoopEndsItSafely) {
  HostWindow host;
  Rig rig;
  const HWND dlg = rig.dlg();
  // The handler deletes the very window object whose modal loop is running and whose event it is
  // answering. The loop has to notice this without using its members again, and still enable the
  // host.
  rig.events.after = [&](const std::string& e) {
    if (e == "cmdCancel_Click") rig.window.reset();
  };
  // The click is posted, so the step has returned by the time the object is destroyed, and the
  // destruction happens under the loop itself.
  InsideModal modal(*rig.window, {[&] { ::PostMessageW(rig.control(Control::cmdCancel), BM_CLICK, 0, 0); }});
  modal.Run();
  EXPECT_FALSE(modal.timedOut);
  EXPECT_FALSE(::IsWindow(dlg));
  EXPECT_TRUE(::IsWindowEnabled(host.get()));
}

TEST(Win32DialogModal, DestroyedInsideTheLoopTheWindowGoesAtOnceAndTheObjectStaysEmpty) {
  HostWindow host;
  Rig rig;
  const HWND dlg = rig.dlg();
  const HWND owner = ::GetWindow(dlg, GW_OWNER);
  rig.events.after = [&](const std::string& e) {
    // Destroy ends the real window but leaves the object alive, unlike the reset in the test
    // before, so the object can still be called afterwards.
    if (e == "Form_CloseRequested") rig.window->Destroy();
  };
  bool goneWhenTheCloseReturned = false;
  InsideModal modal(*rig.window, {[&] {
    ::SendMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    // The close command is sent, so the handler has run when this line is reached. The window must
    // be gone already, not merely marked to go when the loop ends.
    goneWhenTheCloseReturned = !::IsWindow(dlg);
  }});
  modal.Run();
  EXPECT_FALSE(modal.timedOut);
  EXPECT_TRUE(goneWhenTheCloseReturned);
  EXPECT_FALSE(::IsWindow(owner));
  EXPECT_TRUE(::IsWindowEnabled(host.get()));
  EXPECT_EQ(rig.window->hWnd(), 0u);

  // What is asked of it now goes nowhere, and a show returns at once.
  rig.window->SetEnabled(Control::cmdOK, false);
  rig.window->SetCaption(Control::cmdOK, L"OK");
  rig.nodes.Add(L"R", L"Root", browser::kImageClosedFolder);
  rig.window->ShowModal();
  EXPECT_EQ(rig.Events(true), (Log{"Form_CloseRequested"}));
}

// ---- The tree ----------------------------------------------------------------------

TEST(Win32DialogTree, MirrorsTheNodeModelAsFoldersOpen) {
  Rig rig;
  // Called with a key, a text and a picture, Add makes a root; called with another node's key and
  // a relationship, it places the node relative to that one. The keys look like paths but serve
  // only to find nodes.
  auto& root = rig.nodes.Add(L"C:\\T", L"Templates", browser::kImageClosedFolder);
  auto& sub = rig.nodes.Add(L"C:\\T", browser::Relationship::Child, L"C:\\T\\Sub", L"Sub", browser::kImageClosedFolder);
  auto& doc = rig.nodes.Add(L"C:\\T\\Sub", browser::Relationship::Child, L"C:\\T\\Sub\\a.kdr", L"a.kdr",
                            browser::kImageTemplate);
  auto& second = rig.nodes.Add(L"D:\\More", L"More", browser::kImageClosedFolder);

  // The roots are in the tree at once, in the order of addition; a root
  // with children shows its plus sign before they are in the tree.
  EXPECT_EQ(::SendMessageW(rig.tree(), TVM_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(::SendMessageW(rig.tree(), TVM_GETNEXTITEM, TVGN_ROOT, 0)), rig.ItemOf(root));
  // Reads the child flag that makes the control draw a plus sign. It can be 1 while the children
  // are not yet in the control, which is how a closed folder can be opened without having been
  // filled.
  const auto children = [&](const browser::Node& node) {
    TVITEMW tv{};
    tv.mask = TVIF_HANDLE | TVIF_CHILDREN;
    tv.hItem = rig.ItemOf(node);
    ::SendMessageW(rig.tree(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return tv.cChildren;
  };
  EXPECT_EQ(children(root), 1);
  EXPECT_EQ(children(second), 0);

  root.SetExpanded(true);
  sub.SetExpanded(true);
  // The two roots, Sub and a.kdr. Each folder's children entered the control when that folder was
  // opened.
  EXPECT_EQ(::SendMessageW(rig.tree(), TVM_GETCOUNT, 0, 0), 4);
  // A child added to an open folder goes straight in.
  auto& late =
      rig.nodes.Add(L"C:\\T", browser::Relationship::Child, L"C:\\T\\b.kdr", L"b.kdr", browser::kImageTemplate);
  EXPECT_EQ(::SendMessageW(rig.tree(), TVM_GETCOUNT, 0, 0), 5);

  struct Case {
    // The expected lParam is the node's address, and the expected parent is null for a root. The
    // pictures are the zero-based places in the control's image list: 0 for a closed folder and 2
    // for a template.
    const browser::Node* node;
    const wchar_t* text;
    int image;
    const browser::Node* parent;
  };
  const Case cases[] = {{&root, L"Templates", 0, nullptr},
                        {&sub, L"Sub", 0, &root},
                        {&doc, L"a.kdr", 2, &sub},
                        {&second, L"More", 0, nullptr},
                        {&late, L"b.kdr", 2, &root}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    const TVITEMW item = rig.Item(*c.node);
    ASSERT_NE(item.hItem, nullptr);
    EXPECT_EQ(std::wstring(item.pszText), c.text);
    EXPECT_EQ(item.iImage, c.image);
    EXPECT_EQ(item.iSelectedImage, c.image);
    EXPECT_EQ(item.lParam, reinterpret_cast<LPARAM>(c.node));
    const auto parent = reinterpret_cast<HTREEITEM>(
        ::SendMessageW(rig.tree(), TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item.hItem)));
    EXPECT_EQ(parent, c.parent ? rig.ItemOf(*c.parent) : nullptr);
  }
  // Siblings keep the order of addition.
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(
                ::SendMessageW(rig.tree(), TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(rig.ItemOf(sub)))),
            rig.ItemOf(late));
  // The tree was filled and opened by the model alone, so nothing may look like the user's work.
  EXPECT_EQ(rig.Events(), Log{});
}

TEST(Win32DialogTree, ANodeBelowClosedFoldersIsShownWhenHighlightedOrScrolledTo) {
  Rig rig;
  rig.nodes.Add(L"R", L"Root", browser::kImageClosedFolder);
  rig.nodes.Add(L"R", browser::Relationship::Child, L"R\\S", L"S", browser::kImageClosedFolder);
  auto& doc = rig.nodes.Add(L"R\\S", browser::Relationship::Child, L"R\\S\\a.kdr", L"a.kdr", browser::kImageTemplate);
  // As the selection of the last template does: the highlight first, while
  // the folders are still closed.
  rig.nodes.SetDropHighlight(&doc);
  ASSERT_NE(rig.ItemOf(doc), nullptr);
  EXPECT_EQ(rig.State(doc, TVIS_DROPHILITED), static_cast<UINT>(TVIS_DROPHILITED));
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(::SendMessageW(rig.tree(), TVM_GETNEXTITEM, TVGN_DROPHILITE, 0)),
            rig.ItemOf(doc));
  doc.EnsureVisible();
  // One Expand for each closed ancestor, the outermost first, over both calls together: neither a
  // folder is missed nor one reported twice.
  EXPECT_EQ(rig.Events(), (Log{"TreeView1_Expand(R)", "TreeView1_Expand(R\\S)"}));
}

TEST(Win32DialogTree, ChangesByTheModelRaiseNoEvents) {
  Rig rig;
  auto& root = rig.nodes.Add(L"R", L"Root", browser::kImageClosedFolder);
  auto& sub = rig.nodes.Add(L"R", browser::Relationship::Child, L"R\\S", L"S", browser::kImageClosedFolder);
  auto& doc = rig.nodes.Add(L"R\\S", browser::Relationship::Child, L"R\\S\\a.kdr", L"a.kdr", browser::kImageTemplate);

  root.SetExpanded(true);
  root.SetExpanded(true);  // again: nothing more to do
  EXPECT_EQ(rig.State(root, TVIS_EXPANDED), static_cast<UINT>(TVIS_EXPANDED));
  root.SetImage(browser::kImageOpenFolder);
  EXPECT_EQ(rig.Item(root).iImage, 1);
  root.SetExpanded(false);
  EXPECT_EQ(rig.State(root, TVIS_EXPANDED), 0u);
  // Opening, changing the picture and closing through the model have left the log empty up to
  // here.
  EXPECT_EQ(rig.Events(), Log{});

  // The model opens the ancestors and raises their Expand itself, once each;
  // the tree's own notifications of the same opening are not passed on.
  doc.EnsureVisible();
  EXPECT_EQ(rig.Events(), (Log{"TreeView1_Expand(R)", "TreeView1_Expand(R\\S)"}));
  EXPECT_EQ(rig.State(root, TVIS_EXPANDED), static_cast<UINT>(TVIS_EXPANDED));
  EXPECT_EQ(rig.State(sub, TVIS_EXPANDED), static_cast<UINT>(TVIS_EXPANDED));

  rig.nodes.SetDropHighlight(&doc);
  EXPECT_EQ(rig.State(doc, TVIS_DROPHILITED), static_cast<UINT>(TVIS_DROPHILITED));
  rig.nodes.SetDropHighlight(nullptr);
  EXPECT_EQ(rig.State(doc, TVIS_DROPHILITED), 0u);
  // Still the two Expand entries from before: setting and clearing the highlight added none.
  EXPECT_EQ(rig.Events().size(), 2u);
}

TEST(Win32DialogTree, TheUsersExpandAndCollapseReachTheLogicAndTheModel) {
  struct Case {
    const char* name;
    std::function<void(Rig&, const browser::Node&)> expand, collapse;
  };
  // Makes a step out of a key code. The code is captured by value, because the inner function
  // outlives the call that made it.
  const auto key = [](UINT vk) { return [vk](Rig& rig, const browser::Node&) { rig.PostKey(vk); }; };
  const auto click = [](Rig& rig, const browser::Node& node) { rig.PostClick(rig.ButtonPoint(node)); };
  const Case cases[] = {
      {"right and left arrows", key(VK_RIGHT), key(VK_LEFT)},
      {"plus and minus", key(VK_ADD), key(VK_SUBTRACT)},
      {"the plus and minus sign", click, click},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    auto& folder = rig.nodes.Add(L"F", L"Folder", browser::kImageClosedFolder);
    rig.nodes.Add(L"F", browser::Relationship::Child, L"F\\a.kdr", L"a.kdr", browser::kImageTemplate);
    // As the logic does: the picture follows the state.
    rig.events.after = [&](const std::string& e) {
      if (e == "TreeView1_Expand(F)") folder.SetImage(browser::kImageOpenFolder);
      if (e == "TreeView1_Collapse(F)") folder.SetImage(browser::kImageClosedFolder);
    };
    bool expandedInModel = false;
    UINT expandedInTree = 0;
    int imageWhenOpen = -1;
    ASSERT_TRUE(rig.Modal({[&] {
                             // The arrow and sign keys act on the selected item, so the folder
                             // gets the focus and the selection first. The clicks on the sign do
                             // not need this but share the steps.
                             rig.Focus(Control::TreeView1);
                             ::SendMessageW(rig.tree(), TVM_SELECTITEM, TVGN_CARET,
                                            reinterpret_cast<LPARAM>(rig.ItemOf(folder)));
                             c.expand(rig, folder);
                           },
                           [&] {
                             // Read in a second step, when the posted key or click has been
                             // handled, and before the collapse that this step then starts.
                             expandedInModel = folder.Expanded();
                             expandedInTree = rig.State(folder, TVIS_EXPANDED);
                             imageWhenOpen = rig.Item(folder).iImage;
                             c.collapse(rig, folder);
                           }}));
    Log expected{"TreeView1_Expand(F)", "TreeView1_Collapse(F)"};
    Log got;
    for (const auto& e : rig.Events()) {
      // Only the cases with clicks record presses, so these are left out to let all three cases
      // share one expectation.
      if (e.rfind("TreeView1_MouseDown", 0) != 0) got.push_back(e);
    }
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(expandedInModel);
    EXPECT_EQ(expandedInTree, static_cast<UINT>(TVIS_EXPANDED));
    EXPECT_EQ(imageWhenOpen, 1);
    EXPECT_FALSE(folder.Expanded());
    EXPECT_EQ(rig.State(folder, TVIS_EXPANDED), 0u);
    EXPECT_EQ(rig.Item(folder).iImage, 0);
  }
}

TEST(Win32DialogTree, AClickOnANodeComesAfterTheSelectionMoved) {
  Rig rig;
  auto& first = rig.nodes.Add(L"a.kdr", L"a.kdr", browser::kImageTemplate);
  auto& second = rig.nodes.Add(L"b.kdr", L"b.kdr", browser::kImageTemplate);
  HTREEITEM caretAtClick = nullptr;
  rig.events.after = [&](const std::string& e) {
    // Remembers the selection as the click handler finds it. A handler that looks at the selected
    // node must already see the clicked one, not the one before.
    if (e.rfind("TreeView1_NodeClick", 0) == 0) caretAtClick = rig.Caret();
  };
  POINT at{};
  ASSERT_TRUE(rig.Modal({[&] {
                           // Measured inside the show, when the tree is on view, and kept for the
                           // comparison with the reported mouse position.
                           at = rig.LabelPoint(second);
                           rig.PostClick(at);
                         },
                         [] {}}));
  // The 1 is the left button and the 0 means no shift key. The press is reported first, then the
  // selection moves, then the click on the node is raised.
  EXPECT_EQ(rig.Events(), (Log{"TreeView1_MouseDown(1,0)", "TreeView1_NodeClick(b.kdr)"}));
  EXPECT_EQ(caretAtClick, rig.ItemOf(second));
  EXPECT_FLOAT_EQ(rig.events.mouseX, static_cast<float>(at.x * 15));  // twips at 96 DPI
  EXPECT_FLOAT_EQ(rig.events.mouseY, static_cast<float>(at.y * 15));
  (void)first;
}

TEST(Win32DialogTree, PressesElsewhereRaiseOnlyMouseDown) {
  Rig rig;
  auto& only = rig.nodes.Add(L"a.kdr", L"a.kdr", browser::kImageTemplate);
  // The button numbers are 1 for left, 2 for right and 4 for middle. Only the left one can click a
  // node, and its press here falls below the last node, so no NodeClick may follow.
  ASSERT_TRUE(rig.Modal({[&] {
                           RECT client{};
                           ::GetClientRect(rig.tree(), &client);
                           rig.PostClick(POINT{10, client.bottom - 10});  // empty space below the nodes
                           rig.PostClick(rig.LabelPoint(only), WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON);
                           rig.PostClick(rig.LabelPoint(only), WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON);
                         },
                         [] {}}));
  Log got;
  for (const auto& e : rig.Events()) {
    if (e.rfind("TreeView1_", 0) == 0) got.push_back(e);
  }
  EXPECT_EQ(got, (Log{"TreeView1_MouseDown(1,0)", "TreeView1_MouseDown(2,0)", "TreeView1_MouseDown(4,0)"}));
}

TEST(Win32DialogTree, KeyboardMovesAndDoubleClicks) {
  Rig rig;
  auto& first = rig.nodes.Add(L"a.kdr", L"a.kdr", browser::kImageTemplate);
  auto& second = rig.nodes.Add(L"b.kdr", L"b.kdr", browser::kImageTemplate);
  // Down moves the selection from the first node to the second, which counts as a click on it. The
  // double click then falls on a node already clicked, so it raises no second NodeClick. The
  // double-click message is posted as such, so no timing between two clicks is involved.
  ASSERT_TRUE(rig.Modal({[&] {
                           rig.Focus(Control::TreeView1);
                           ::SendMessageW(rig.tree(), TVM_SELECTITEM, TVGN_CARET,
                                          reinterpret_cast<LPARAM>(rig.ItemOf(first)));
                           rig.PostKey(VK_DOWN);
                         },
                         [&] {
                           const POINT at = rig.LabelPoint(second);
                           ::PostMessageW(rig.tree(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
                           ::PostMessageW(rig.tree(), WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
                         },
                         [] {}}));
  // A selection by code (the caret set above) is no click.
  EXPECT_EQ(rig.Events(), (Log{"TreeView1_NodeClick(b.kdr)", "TreeView1_DblClick"}));
}

TEST(Win32DialogTree, ADoubleClicksNodeClickComesBeforeItsDblClickHoweverTheInputArrives) {
  struct Nodes {
    const browser::Node& folder;
    const browser::Node& a;
    const browser::Node& b;
  };
  using Steps = std::vector<std::function<void()>>;
  // The press of a double click has its own message; the first click that would normally precede
  // it is left to the caller, so that the cases can leave it out.
  const auto doubleClick = [](Rig& rig, const browser::Node& node) {
    const POINT at = rig.LabelPoint(node);
    ::PostMessageW(rig.tree(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    ::PostMessageW(rig.tree(), WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  };
  // The steps are made by a function because they need the rig and the nodes of their own run.
  // They hold references to both, so the rig and the Nodes object must outlive the show.
  struct Case {
    const char* name;
    std::function<Steps(Rig&, const Nodes&)> steps;
    Log expected;  // without the presses
  };
  // A double click straight after a click on the same node adds no second NodeClick. After a click
  // on another node, or after a folder was opened in between, the double click raises its own
  // NodeClick first.
  const Case cases[] = {
      {"a click, then its double click",
       [&](Rig& rig, const Nodes& n) {
         return Steps{[&] { rig.PostClick(rig.LabelPoint(n.b)); }, [&] { doubleClick(rig, n.b); }};
       },
       {"TreeView1_NodeClick(b.kdr)", "TreeView1_DblClick"}},
      {"both posted at once",
       [&](Rig& rig, const Nodes& n) {
         return Steps{[&] { rig.PostClick(rig.LabelPoint(n.a)); },
                      [&] {
                        rig.PostClick(rig.LabelPoint(n.b));
                        doubleClick(rig, n.b);
                      }};
       },
       {"TreeView1_NodeClick(a.kdr)", "TreeView1_NodeClick(b.kdr)", "TreeView1_DblClick"}},
      {"a double click alone, after a click elsewhere",
       [&](Rig& rig, const Nodes& n) {
         return Steps{[&] { rig.PostClick(rig.LabelPoint(n.a)); }, [&] { doubleClick(rig, n.b); }};
       },
       {"TreeView1_NodeClick(a.kdr)", "TreeView1_NodeClick(b.kdr)", "TreeView1_DblClick"}},
      {"a double click alone, after a folder opened since the click",
       [&](Rig& rig, const Nodes& n) {
         return Steps{[&] { rig.PostClick(rig.LabelPoint(n.b)); }, [&] { rig.PostClick(rig.ButtonPoint(n.folder)); },
                      [&] { doubleClick(rig, n.b); }};
       },
       {"TreeView1_NodeClick(b.kdr)", "TreeView1_Expand(F)", "TreeView1_NodeClick(b.kdr)", "TreeView1_DblClick"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // A braced list is evaluated from left to right, so the nodes stand in the tree as F, a.kdr,
    // b.kdr. The child added next gives F the sign that the last case clicks.
    const Nodes nodes{rig.nodes.Add(L"F", L"F", browser::kImageClosedFolder),
                      rig.nodes.Add(L"a.kdr", L"a.kdr", browser::kImageTemplate),
                      rig.nodes.Add(L"b.kdr", L"b.kdr", browser::kImageTemplate)};
    rig.nodes.Add(L"F", browser::Relationship::Child, L"F\\x.kdr", L"x.kdr", browser::kImageTemplate);
    Steps steps = c.steps(rig, nodes);
    steps.push_back([] {});
    ASSERT_TRUE(rig.Modal(steps));
    Log got;
    for (const auto& e : rig.Events()) {
      if (e.rfind("TreeView1_MouseDown", 0) != 0) got.push_back(e);
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(Win32DialogTree, AClearedModelEmptiesTheControlAndTheNextFillGoesInLazily) {
  Rig rig;
  const auto count = [&] { return ::SendMessageW(rig.tree(), TVM_GETCOUNT, 0, 0); };
  const auto fill = [&] {
    auto& root = rig.nodes.Add(L"R", L"Root", browser::kImageClosedFolder);
    rig.nodes.Add(L"R", browser::Relationship::Child, L"R\\S", L"S", browser::kImageClosedFolder);
    rig.nodes.Add(L"R\\S", browser::Relationship::Child, L"R\\S\\a.kdr", L"a.kdr", browser::kImageTemplate);
    return &root;
  };
  // Opens both folders, so that the control holds all three nodes, and highlights the innermost;
  // the clearing then has items and a highlight to take away.
  fill()->SetExpanded(true);
  rig.nodes.Find(L"R\\S")->SetExpanded(true);
  rig.nodes.SetDropHighlight(rig.nodes.Find(L"R\\S\\a.kdr"));
  ASSERT_EQ(count(), 3);

  rig.nodes.Clear();
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(::SendMessageW(rig.tree(), TVM_GETNEXTITEM, TVGN_DROPHILITE, 0), 0);

  // Clearing ended the old nodes, so the root is taken from the new fill. The same keys are used
  // again, but nothing of the earlier open state may remain.
  browser::Node& root = *fill();
  EXPECT_EQ(count(), 1) << "the root alone, its children waiting";
  root.SetExpanded(true);
  EXPECT_EQ(count(), 2);
  browser::Node& sub = *rig.nodes.Find(L"R\\S");
  // The item must carry the address of the new node. An old address left in the control would lead
  // a later click to a node that no longer exists.
  EXPECT_EQ(rig.Item(sub).lParam, reinterpret_cast<LPARAM>(&sub));

  // The user's work reaches the new nodes.
  ASSERT_TRUE(rig.Modal({[&] { rig.PostClick(rig.LabelPoint(sub)); }, [] {}}));
  EXPECT_EQ(rig.Events(), (Log{"TreeView1_MouseDown(1,0)", "TreeView1_NodeClick(R\\S)"}));
}

// Writes down each switching of redraw on or off and passes the message on. WM_NCDESTROY is the
// last message a window gets, so the subclass is taken off there.
LRESULT CALLBACK RecordRedraw(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data) {
  if (message == WM_SETREDRAW) reinterpret_cast<std::vector<WPARAM>*>(data)->push_back(wParam);
  if (message == WM_NCDESTROY) ::RemoveWindowSubclass(window, &RecordRedraw, id);
  return ::DefSubclassProc(window, message, wParam, lParam);
}

TEST(Win32DialogTree, A100000NodeFillRunsWithRedrawOff) {
  // Declared before the rig, so it is destroyed after it and stays valid for as long as the tree
  // can send messages to the recorder.
  std::vector<WPARAM> redraws;
  Rig rig;
  ::SetWindowSubclass(rig.tree(), &RecordRedraw, 77, reinterpret_cast<DWORD_PTR>(&redraws));

  // As the walker reports them: each folder, then its templates.
  constexpr int kFolders = 123;
  // 123 folders with 812 templates each make 99,876 templates; the 123 folders and the root bring
  // the total to exactly 100,000.
  constexpr int kTemplatesEach = 812;  // with the root and the folders: 100,000 nodes
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto& root = rig.nodes.Add(L"R", L"Templates", browser::kImageClosedFolder);
  for (int f = 0; f < kFolders; ++f) {
    const std::wstring folder = L"R\\F" + std::to_wstring(f);
    rig.nodes.Add(L"R", browser::Relationship::Child, folder, L"F" + std::to_wstring(f), browser::kImageClosedFolder);
    for (int t = 0; t < kTemplatesEach; ++t) {
      const std::wstring name = L"t" + std::to_wstring(t) + L".kdr";
      rig.nodes.Add(folder, browser::Relationship::Child, folder + L"\\" + name, name, browser::kImageTemplate);
    }
  }
  const double fill = std::chrono::duration<double>(Clock::now() - start).count();
  ASSERT_EQ(rig.nodes.Count(), 100000u);
  EXPECT_EQ(redraws, (std::vector<WPARAM>{FALSE})) << "off once, at the first node";
  // The recorder's own subclassing would slow every message from here on.
  ::RemoveWindowSubclass(rig.tree(), &RecordRedraw, 77);

  // The last template, as the selection of the last one used shows it.
  auto& last = *rig.nodes.Find(L"R\\F122\\t811.kdr");
  const auto opening = Clock::now();
  rig.nodes.SetDropHighlight(&last);
  last.EnsureVisible();
  const double open = std::chrono::duration<double>(Clock::now() - opening).count();
  EXPECT_NE(rig.ItemOf(last), nullptr);
  EXPECT_TRUE(root.Expanded());

  // Every folder opened: the whole library in the tree control.
  const auto all = Clock::now();
  for (auto& node : rig.nodes) {
    // Templates carry another picture, so this picks out the folders. For those already opened by
    // showing the last template, a second opening changes nothing.
    if (node.Image() == browser::kImageClosedFolder) node.SetExpanded(true);
  }
  const double everything = std::chrono::duration<double>(Clock::now() - all).count();
  EXPECT_EQ(::SendMessageW(rig.tree(), TVM_GETCOUNT, 0, 0), 100000);

  // The times are printed and recorded but not checked, so a slow machine does not fail the test.
  std::printf("[   fill   ] 100000 nodes: fill %.3f s, last template shown %.3f s, all folders opened %.3f s\n", fill,
              open, everything);
  RecordProperty("fill_seconds", std::to_string(fill));
  RecordProperty("open_all_seconds", std::to_string(everything));

  ::SetWindowSubclass(rig.tree(), &RecordRedraw, 77, reinterpret_cast<DWORD_PTR>(&redraws));
  const auto showing = Clock::now();
  // No steps besides the added hide: the window is shown with the full tree and hidden again.
  ASSERT_TRUE(rig.Modal({}));
  std::printf("[   fill   ] shown and hidden in %.3f s\n",
              std::chrono::duration<double>(Clock::now() - showing).count());
  // The list still holds the FALSE from the fill. The show adds a single TRUE, so redraw stayed
  // off from the first node until the window was shown.
  EXPECT_EQ(redraws, (std::vector<WPARAM>{FALSE, TRUE})) << "on again when shown";
}

// ---- Pictures ------------------------------------------------------------------------

TEST(Win32DialogImages, ThreePicturesOf16By16InFiveColoursWithWhiteTransparent) {
  Rig rig;
  const auto images = reinterpret_cast<HIMAGELIST>(::SendMessageW(rig.tree(), TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(::ImageList_GetImageCount(images), 3);
  int cx = 0, cy = 0;
  ::ImageList_GetIconSize(images, &cx, &cy);
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 16);
  IMAGEINFO info{};
  ASSERT_TRUE(::ImageList_GetImageInfo(images, 0, &info));
  // The mask holds which pixels are transparent; without one the white of the pictures would be
  // drawn.
  EXPECT_NE(info.hbmMask, nullptr);
  BITMAP bitmap{};
  ::GetObjectW(info.hbmImage, sizeof bitmap, &bitmap);
  EXPECT_EQ(bitmap.bmBitsPixel, 4) << "16 colours";

  // Each picture drawn over magenta: white shows the background.
  constexpr std::uint32_t kMagenta = 0xFF00FF;
  // Magenta is in none of the pictures, so it marks background beyond doubt. White is not in the
  // set: a white pixel in the drawing would mean that transparency failed.
  const std::set<std::uint32_t> allowed{0x000000, 0x808080, 0xC0C0C0, 0xFFFF00, kMagenta};
  const auto pictures = winsupport::DrawnPictures(images, kMagenta);
  ASSERT_EQ(pictures.size(), 3u);
  for (int index = 0; index < 3; ++index) {
    SCOPED_TRACE(index + 1);
    const auto& picture = pictures[static_cast<std::size_t>(index)];
    const std::set<std::uint32_t> used(picture.begin(), picture.end());
    for (const auto colour : used) EXPECT_TRUE(allowed.count(colour)) << std::hex << colour;
    EXPECT_EQ(picture[0], kMagenta) << "the corner is background";
    EXPECT_TRUE(used.count(0x808080)) << "dark grey outline";
    EXPECT_TRUE(used.count(0x000000)) << "black shadow";
    EXPECT_EQ(used.count(0xFFFF00) != 0, index < 2) << "yellow only in the folders";
    // The pictures are numbered from 1 and the image list counts from 0, hence the added one. The
    // expected pixels are put over the same background before they are compared.
    EXPECT_EQ(picture, winsupport::AsDrawn(dialog::TreePicture(static_cast<std::int16_t>(index + 1), 16), kMagenta))
        << "the 16-pixel pixel art, pixel for pixel";
  }
  EXPECT_NE(pictures[0], pictures[1]);
  // The pixels lie row by row, 16 to a row, so this is row 7, column 6, in the middle of the
  // sheet.
  EXPECT_EQ(pictures[2][7 * 16 + 6], kMagenta) << "the white sheet is transparent";
}

// ---- Fonts ---------------------------------------------------------------------------

TEST(Win32DialogFonts, DesignFontsOfTheDialogAndItsControls) {
  if (ScreenDpiY() != 96) GTEST_SKIP() << "the screen is not at 96 DPI";
  Rig rig;
  struct Case {
    HWND window;
    // A negative height asks for the size of the characters and not of the whole line. 8 points
    // give 8 * 96 / 72 = 10.67, rounded to 11.
    LONG height;  // -points * 96 / 72, rounded
  };
  const Case cases[] = {{rig.dlg(), -11},
                        {rig.control(Control::cmdOK), -11},
                        {rig.control(Control::lblTemplates), -11},
                        {rig.control(Control::TreeView1), -11}};
  for (const auto& c : cases) {
    const LOGFONTW lf = FontOf(c.window);
    EXPECT_STREQ(lf.lfFaceName, L"MS Sans Serif");
    EXPECT_EQ(lf.lfHeight, c.height);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(lf.lfCharSet, 0);
  }
}

TEST(Win32DialogFonts, TheCollectionsFontsReachTheirControls) {
  Rig rig;
  auto& container = rig.window->FontContainer();
  EXPECT_EQ(container.Kind(), settings::ContainerKind::Form);
  EXPECT_EQ(AsHwnd(container.hWnd()), rig.dlg());
  {
    // The wrapper takes over the device context that the container hands out and releases it at
    // the end of the block.
    const win32::UniqueWindowDc dc(AsHdc(container.hDC()), rig.dlg());
    ASSERT_NE(dc.get(), nullptr);
    EXPECT_EQ(::WindowFromDC(dc.get()), rig.dlg());
  }

  const auto controls = container.Controls();
  // Six controls with a window come first, in tab order, then three without one. The two loops
  // below rely on this order.
  ASSERT_EQ(controls.size(), 9u);
  const Control order[] = {Control::cmdOK,   Control::cmdCancel,    Control::cmdSetAsDefault,
                           Control::cmdHelp, Control::lblTemplates, Control::TreeView1};
  const int dpi = ScreenDpiY();
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(static_cast<int>(order[i]));
    auto& font = controls[i]->Font();
    // The two ways to the font must lead to the same object: one answers null where there is no
    // font, the other throws.
    EXPECT_EQ(controls[i]->ExposedFont(), &font);
    font.SetName(L"Courier New");
    font.SetCharset(1);
    font.SetSize(12);
    const LOGFONTW lf = FontOf(rig.control(order[i]));
    EXPECT_STREQ(lf.lfFaceName, L"Courier New");
    EXPECT_EQ(lf.lfCharSet, 1);
    // At 96 dots per inch 12 points are 16 pixels, so the height is -16. The size is set last, and
    // the checks of face and character set show that it kept the other two.
    EXPECT_EQ(lf.lfHeight, -::MulDiv(12, dpi, 72));
  }
  for (std::size_t i = 6; i < 9; ++i) {
    // A caller that walks the whole collection can ask this way first and need not catch a failure
    // for each control without a font.
    EXPECT_EQ(controls[i]->ExposedFont(), nullptr) << "passed over without a throw";
    try {
      controls[i]->Font();
      ADD_FAILURE() << "a non-visual control has no font";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.details().number, err::kNotSupported);
    }
  }

  container.Font().SetName(L"Arial");
  container.Font().SetSize(10);
  EXPECT_STREQ(FontOf(rig.dlg()).lfFaceName, L"Arial");
  EXPECT_EQ(FontOf(rig.dlg()).lfHeight, -::MulDiv(10, dpi, 72));

  // A refused value leaves the font as it was.
  auto& tree = controls[5]->Font();
  // A size of 0 is refused, and so is 256, as a character set has to fit into one byte. After each
  // refusal the control still shows the face and character set given above.
  for (const auto& refuse :
       std::vector<std::function<void()>>{[&] { tree.SetSize(0); }, [&] { tree.SetCharset(256); }}) {
    EXPECT_THROW(refuse(), Failure);
    const LOGFONTW lf = FontOf(rig.tree());
    EXPECT_STREQ(lf.lfFaceName, L"Courier New");
    EXPECT_EQ(lf.lfCharSet, 1);
  }
}

// Controls of one description show one font; one control's change leaves
// the others' font whole.
TEST(Win32DialogFonts, ControlsShareAFontThatOutlivesOnesChange) {
  Rig rig;
  // Returns the font handle itself, not its description: equal handles prove that one font is
  // shared, while equal descriptions would not.
  const auto shown = [&](Control id) {
    return reinterpret_cast<HFONT>(::SendMessageW(rig.control(id), WM_GETFONT, 0, 0));
  };
  const HFONT buttons = shown(Control::cmdOK);
  EXPECT_EQ(shown(Control::cmdCancel), buttons);
  EXPECT_EQ(shown(Control::lblTemplates), buttons);

  auto controls = rig.window->FontContainer().Controls();
  controls[0]->Font().SetName(L"Courier New");
  EXPECT_STREQ(FontOf(rig.control(Control::cmdOK)).lfFaceName, L"Courier New");
  // Cancel keeps its old handle, so OK was given another font and the shared one was not changed
  // in place.
  EXPECT_EQ(shown(Control::cmdCancel), buttons);
  LOGFONTW lf{};
  // For a deleted font GetObjectW would return 0 and not the size of the structure.
  ASSERT_EQ(::GetObjectW(buttons, sizeof lf, &lf), static_cast<int>(sizeof lf)) << "the shared font still exists";
  EXPECT_STREQ(lf.lfFaceName, L"MS Sans Serif");
  controls[1]->Font().SetName(L"Courier New");
  // Once both controls have the same description again, they share one handle again.
  EXPECT_EQ(shown(Control::cmdCancel), shown(Control::cmdOK));
}

// The platform's fonts as the font settings reach them, on real GDI.
class GdiFontServices final : public settings::FontServices {
 public:
  // Stock objects belong to the system, so the caller need not delete this one.
  settings::GdiObject GetStockGuiFont() override { return ToGdiObject(::GetStockObject(DEFAULT_GUI_FONT)); }
  // Hands back the object that was selected before, which the caller needs to restore the device
  // context.
  settings::GdiObject SelectObject(settings::DeviceContext dc, settings::GdiObject object) override {
    return ToGdiObject(::SelectObject(AsHdc(dc), AsGdiObject(object)));
  }
  int GetTextFace(settings::DeviceContext dc, int count, wchar_t* buffer) override {
    return ::GetTextFaceW(AsHdc(dc), count, buffer);
  }
  std::uint32_t GetUserDefaultLCID() override { return ::GetUserDefaultLCID(); }
  void ReleaseDC(settings::WindowHandle window, settings::DeviceContext dc) override {
    ::ReleaseDC(AsHwnd(window), AsHdc(dc));
  }
  void DeleteObject(settings::GdiObject object) override { ::DeleteObject(AsGdiObject(object)); }
};

TEST(Win32DialogFonts, TheCoresFontSettingsWorkOnTheRealWindow) {
  Rig rig;
  RecordingSink sink;
  GdiFontServices gdi;
  // Runs the real font settings over the whole dialog. They know only the container and these
  // services, so this joins them to actual windows and GDI. An empty sink afterwards means that
  // nothing was reported.
  settings::MI18NUtilities(sink, gdi).SetInternationalizeFont(&rig.window->FontContainer());
  EXPECT_TRUE(sink.reports.empty());

  wchar_t face[80] = {};
  {
    const auto screen = win32::GetWindowDc(nullptr);
    // The name is asked of GDI with the font selected, since the face actually used can differ
    // from the one requested. This is declared after the device context, so the former font is put
    // back before the context is released.
    const auto selected = win32::SelectInto(screen.get(), ::GetStockObject(DEFAULT_GUI_FONT));
    ::GetTextFaceW(screen.get(), 80, face);
  }
  const auto locale = settings::LocaleFontFor(::GetUserDefaultLCID());
  const int dpi = ScreenDpiY();
  for (const auto& control : dialog::kDialogControls) {
    const Control id = control.id;
    SCOPED_TRACE(static_cast<int>(id));
    const LOGFONTW lf = FontOf(rig.control(id));
    EXPECT_STREQ(lf.lfFaceName, face);
    EXPECT_EQ(lf.lfCharSet, locale.charset);
    // Not every locale sets a size. Where there is none, only the face and the character set are
    // checked.
    if (locale.size) {
      EXPECT_EQ(lf.lfHeight, -::MulDiv(*locale.size, dpi, 72));
    }
  }
  const LOGFONTW form = FontOf(rig.dlg());
  EXPECT_STREQ(form.lfFaceName, face);
  // The form's own font is expected at 8 points whatever the locale, which at 96 dots per inch is
  // a height of -11.
  EXPECT_EQ(form.lfHeight, -::MulDiv(8, dpi, 72));
}

}  // namespace
}  // namespace kdr::test
