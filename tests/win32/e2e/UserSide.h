// The user's side of the end-to-end tests: the dialog found and read as a
// user (or an accessibility tool) finds it, the user's clicks and keys as
// the window receives them, and a script of such steps run inside the
// dialog's modal loop, with a watchdog that ends a dialog left up.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/win32/WinApi.h"

#include <commctrl.h>

namespace kdr::test::e2e {

// The dialog's control ids, as the host contract gives them.
enum ControlId : int {
  kCmdOK = 101,
  kCmdCancel = 102,
  kCmdSetAsDefault = 103,
  kCmdHelp = 104,
  kLblTemplates = 105,
  kTreeView1 = 106,
};

// A step that cannot go on (an item that is not shown, say): the script
// reports it and ends the dialog.
class StepFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The dialog: a top-level window of this thread with a tree control of id
// 106; only a visible one unless asked. Null when there is none.
HWND FindDialog(bool visibleOnly = true);

// Texts of the tree are addressed by paths of the items' texts from the
// root down, joined by "/" ("Templates/Sub/d.kdr").
class DialogView {
 public:
  explicit DialogView(HWND dialog) : m_Dialog(dialog) {}

  HWND window() const { return m_Dialog; }
  HWND Control(int id) const { return ::GetDlgItem(m_Dialog, id); }
  HWND tree() const { return Control(kTreeView1); }
  bool Visible() const { return ::IsWindowVisible(m_Dialog) != FALSE; }
  bool Enabled(int id) const { return ::IsWindowEnabled(Control(id)) != FALSE; }
  // The dialog's caption (id 0) or a control's.
  std::wstring Text(int id = 0) const;
  // The dialog's and then lblTemplates', cmdOK's, cmdCancel's,
  // cmdSetAsDefault's and cmdHelp's captions.
  std::vector<std::wstring> Captions() const;
  // The face name of the control's font.
  std::wstring FontFace(int id) const;

  // ---- The tree as shown: items whose ancestors are all open --------------------
  HTREEITEM Item(const std::wstring& path) const;     // null when not shown
  HTREEITEM Require(const std::wstring& path) const;  // throws StepFailure
  std::wstring PathOf(HTREEITEM item) const;          // "" for none
  std::vector<std::wstring> Shown() const;            // every shown item's path, top to bottom
  std::vector<std::wstring> Roots() const;
  // The path of the item drawn highlighted as a drop target, or "".
  std::wstring DropHighlight() const;
  std::wstring Selected() const;  // the tree's own selection, or ""
  bool Expanded(const std::wstring& path) const;

  // ---- The user's actions, posted as the window receives input ----------------
  void Click(const std::wstring& path) const;
  // The second press of a double click (the first is a Click step of its own).
  void SecondClick(const std::wstring& path) const;
  void ClickPlusMinus(const std::wstring& path) const;
  void ClickTreeBelowItems() const;
  // A key pressed and released on the control that has the focus.
  void PressKey(UINT vk) const;
  // The key of a character pressed and released with Alt held, on the
  // control that has the focus.
  void PressAltWith(wchar_t character) const;
  // A press and release of the left button at the control's centre. A
  // disabled or hidden control takes no click: false.
  bool ClickControl(int id) const;
  // The close request on the window (what the close box or Alt+F4 asks).
  void RequestClose() const;

 private:
  HTREEITEM Find(HTREEITEM under, const std::vector<std::wstring>& names, std::size_t at) const;
  HTREEITEM First(HTREEITEM under) const;
  HTREEITEM Next(HTREEITEM item) const;
  std::wstring ItemText(HTREEITEM item) const;
  bool ItemExpanded(HTREEITEM item) const;
  // A point on the item's label, scrolled into view first if need be.
  POINT LabelPoint(HTREEITEM item, const std::wstring& path) const;
  void PostMouse(HWND window, UINT message, WPARAM keys, POINT at) const;

  HWND m_Dialog;
};

struct Step {
  std::string name;
  std::function<void(DialogView&)> act;
};

struct ScriptResult {
  HRESULT raised = E_FAIL;   // what the host's raise returned
  std::size_t stepsRun = 0;  // steps that ran to their end
  bool dialogShown = false;  // a visible dialog was found
  bool timedOut = false;     // the watchdog had to end the dialog
};

// Runs raise (the host's request that shows the dialog modally) and, from a
// timer inside the modal loop, each step in turn: a step runs once the
// dialog is visible and the input and posted messages of the step before
// have been handled (a timer's message comes only when none are waiting).
// A step that throws StepFailure is reported and the dialog is asked to
// close. After 20 s the watchdog asks the dialog to close, and after 25 s
// it calls forceEnd (the host's Deactivate, say). Every step must have run
// and the watchdog must not have fired, or the script adds a failure.
ScriptResult RunInsideDialog(const std::function<HRESULT()>& raise, std::vector<Step> steps,
                             const std::function<void()>& forceEnd = {});

// Runs raise, which must show no dialog: one that shows is a failure, and is
// asked to close. What raise returned.
HRESULT RaiseExpectingNoDialog(const std::function<HRESULT()>& raise);

// Handles what is left in the thread's queue, as the host's own loop would.
void PumpPending();

}  // namespace kdr::test::e2e
