// The demo host's automatic run: while the File New dialog is up, a timer on
// the host's thread finds it, saves its picture, clicks the chosen template
// in the tree, presses Help (and reads the help window that opens) and then
// OK, as a user would.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/win32/WinApi.h"
#include <commctrl.h>

#include "demo/HostLog.h"

namespace demo {

struct AutoOptions {
  std::wstring screenshot;  // BMP file, or "" for none
  std::wstring choose;      // the text of the tree item to click
};

class AutoPilot {
 public:
  AutoPilot(HWND mainWindow, AutoOptions options) : m_Main(mainWindow), m_Options(std::move(options)) {}

  // Starts the timer; call before raising Activate.
  void Start();
  // The main window's timer message (WM_TIMER with kTimerId).
  void Step();
  // Stops the timer; call when Activate has returned.
  void Stop();

  bool Failed() const { return !m_Problems.Empty(); }
  bool Overdue() const;  // past the whole run's time limit
  // What the run saw of the dialog, and what went wrong, as transcript lines.
  const std::vector<std::wstring>& Seen() const { return m_Seen; }
  const std::vector<std::wstring>& Problems() const { return m_Problems.Lines(); }
  void AddProblem(std::wstring problem) { m_Problems.Add(std::move(problem)); }

  static constexpr UINT_PTR kTimerId = 0x4B44;

 private:
  enum class Phase { FindDialog, WaitPainted, Choose, Click, WaitSelected, WaitHelp, WaitGone, Done };

  void FindDialog();
  void WaitPainted();
  void Choose();
  HTREEITEM FindItem(HTREEITEM first);
  void Click();
  void WaitSelected();
  void WaitHelp();
  void PressOk();
  void WaitGone();
  // Ends the activation without a document after a problem.
  void GiveUp(std::wstring problem);
  void Enter(Phase phase);
  DWORD InPhase() const { return ::GetTickCount() - m_PhaseStart; }
  void CloseMessageBoxes();
  void DescribeDialog();

  HWND m_Main;
  AutoOptions m_Options;
  Phase m_Phase = Phase::FindDialog;
  DWORD m_Start = 0;
  DWORD m_PhaseStart = 0;
  int m_QuietTicks = 0;
  HWND m_Dialog = nullptr;
  HWND m_Tree = nullptr;
  HTREEITEM m_Chosen = nullptr;
  std::vector<std::wstring> m_Seen;
  HostLog m_Problems;
};

}  // namespace demo
