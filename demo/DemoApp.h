// The demo drawing application: its main window with File > New and Exit,
// the host's objects, and the File New command run through the component.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/win32/WinApi.h"  // first: the settings every Windows header must see
#include "HostPlatform.h"
#include "demo/AutoPilot.h"
#include "demo/HostLog.h"
#include "demo/DemoHostObjects.h"
#include "kdrFileNew412.h"
#include "zuCommandDriver.h"

namespace demo {

// The key under "Software\Vorlane\Applications\" that holds this host's settings.
inline constexpr wchar_t kApplicationKeyName[] = L"Vorlane.DemoDraw";

struct DemoOptions {
  std::wstring primaryTemplatePath;  // the host's own template folder
  bool automatic = false;            // drive the dialog by itself and exit
  std::wstring screenshot;           // automatic run: the dialog's picture (BMP)
  std::wstring choose;               // automatic run: the tree item to choose
  std::wstring windowScreenshot;     // automatic run: the main window's picture afterwards (BMP)
  std::wstring transcript;           // automatic run: where the transcript goes (UTF-8)
};

class DemoApp {
 public:
  explicit DemoApp(DemoOptions options);
  DemoApp(const DemoApp&) = delete;
  DemoApp& operator=(const DemoApp&) = delete;
  ~DemoApp();

  // Shows the window and runs until it closes; the process's exit code.
  int Run(HINSTANCE instance, int show);

 private:
  // What one File New did, as the window and the transcript show it.
  struct Activation {
    std::vector<std::wstring> added;  // the templates Documents.Add was given
    bool dialogDismissed = false;
    std::optional<bool> finished;
  };

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

  void StartCommand();
  void OnControlAttached(IzuCommandDriver* control);
  void RaiseInitialize();
  void FileNew();
  void StopCommand();
  void AutoRun();
  void FinishAutoRun();
  void Paint(HDC dc);

  DemoOptions m_Options;
  HWND m_Window = nullptr;
  HostLog m_Log;
  std::shared_ptr<HostModel> m_Model;
  ComPtr<IHostApplication> m_Application;
  ComPtr<IDispatch> m_Command;
  ComPtr<IApplicationProvider> m_Provider;
  ComPtr<_CFileNew> m_Component;
  ComPtr<IzuCommandDriver> m_Control;
  bool m_Registered = false;
  bool m_Initialized = false;
  bool m_Activating = false;
  bool m_Stopped = false;
  bool m_WindowPictureSaved = false;
  std::optional<Activation> m_Last;
  std::unique_ptr<AutoPilot> m_Pilot;
  int m_ExitCode = 0;
};

// Writes lines as UTF-8 text to path (when given) and to standard output.
void WriteTranscript(const std::wstring& path, const std::vector<std::wstring>& lines);

}  // namespace demo
