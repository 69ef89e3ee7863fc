// The host's side of the end-to-end tests: the real servers registered in
// the prefix, a folder tree of templates with real shortcuts, the host's
// machine-wide settings, the error log the platform writes, a main window,
// and the host's own objects (doubles) registered with the real provider.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/win32/Com.h"
#include "base/win32/Handle.h"
#include "kdrFileNew412.h"
#include "tests/win32/doubles/HostDoubles.h"
#include "tests/win32/support/RegistrySnapshot.h"
#include "tests/win32/support/WinTestSupport.h"

namespace kdr::test::e2e {

using kdr::win32::ComPtr;
using win32::HostApplicationDouble;
using win32::HostCommandDouble;
using win32::HostDocumentsDouble;
using win32::HostFollowUpDouble;

// ---- Places -------------------------------------------------------------------------

using winsupport::BuildFolder;
using winsupport::ExecutableFolder;

// ---- Files ---------------------------------------------------------------------------

// A fresh folder under the user's temporary folder, removed with all in it.
class TempFolder : public winsupport::TempFolder {
 public:
  TempFolder() : winsupport::TempFolder(L"kdr-e2e") {}
};

using winsupport::FileExists;
using winsupport::MakeShortcut;
using winsupport::ReadBytes;

// The templates the tests browse, under one temporary folder:
//   Templates\            the host's primary folder (root text 1008)
//     a.kdr  B.KDR  c.txt  Plan.drw  図面.kdr
//     Memo.kdr.lnk        -> Elsewhere\Memo.kdr   (a template shortcut)
//     Linked.lnk          -> Linked Target\       (a folder shortcut)
//     Sub\d.kdr
//   Shared\               the registry's folder (root text 1001)
//     Deep\Deeper\s.kdr
//     報告書\議事録.kdr
//   Elsewhere\Memo.kdr
//   Linked Target\l.kdr
// Every template holds bytes of its own (a NUL among them).
struct TemplateLibrary {
  explicit TemplateLibrary(const TempFolder& temp);
  std::wstring primary;
  std::wstring shared;
  std::wstring linkedTarget;
  std::wstring memoTarget;
};

// ---- Registration ----------------------------------------------------------------------

// A server DLL loaded for the scope and registered through its own export
// (QORRegisterServer where it has one, else DllRegisterServer); unregistered
// and freed afterwards.
class RegisteredServer {
 public:
  explicit RegisteredServer(std::wstring path);
  ~RegisteredServer();
  RegisteredServer(const RegisteredServer&) = delete;
  RegisteredServer& operator=(const RegisteredServer&) = delete;
  const std::wstring& path() const { return m_Path; }

 private:
  HRESULT Call(const char* own, const char* standard) const;
  std::wstring m_Path;
  kdr::win32::UniqueLibrary m_Module;
};

// The three stand-ins of the build and the component from componentPath;
// without the stand-ins' controls (the command control and the walker) for
// a host that brings its own.
class RegisteredServers {
 public:
  enum class Controls { kStandIns, kNone };
  explicit RegisteredServers(const std::wstring& componentPath, Controls controls = Controls::kStandIns);

 private:
  std::vector<std::unique_ptr<RegisteredServer>> m_Servers;
};

// ---- Settings -----------------------------------------------------------------------------

// The host's machine-wide settings under the application's key
// (HKLM\Software\Vorlane\Applications\<key>): TemplatePath, Help\HelpFile
// and Setup\ApplicationExtension. The application's keys in both hives go
// before and after (the last template used lives under HKCU); the keys above
// them, shared with other tests, stay.
class MachineSettings {
 public:
  MachineSettings(std::wstring keyName, const std::wstring& templatePath, const std::wstring& helpFile,
                  const std::wstring& extension);
  ~MachineSettings();
  MachineSettings(const MachineSettings&) = delete;
  MachineSettings& operator=(const MachineSettings&) = delete;

  const std::wstring& keyName() const { return m_KeyName; }
  // The stored last template used (HKCU): its type and text, or none.
  struct Stored {
    bool present = false;
    DWORD type = 0;
    std::wstring text;
  };
  Stored LastTemplateUsed() const;

 private:
  void Remove() const;
  std::wstring m_KeyName;
};

// The platform's error log for the scope: HKCU\Software\Vorlane\HostPlatform
// "ErrorLog" names this process's file (the component keeps its service for
// the DLL's life, so the file must stay the same for the process); the file
// is emptied at the start and the end, and the previous setting comes back.
class ErrorLog {
 public:
  ErrorLog();
  ~ErrorLog();
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;

  struct Entry {
    std::wstring location;
    std::int32_t number = 0;
    std::wstring source;
    std::wstring description;
    std::wstring helpFile;
    std::int32_t helpContext = 0;
    std::int32_t style = 0;
    std::int32_t reserved = 0;
    std::wstring modal;
  };
  std::vector<Entry> Entries() const;
  std::vector<std::wstring> Locations() const;
  std::string Describe() const;  // for a failure message
  const std::wstring& file() const { return m_File; }

 private:
  std::wstring m_File;
  winsupport::ScopedRegistryValue m_Setting;
};

// ---- The host ---------------------------------------------------------------------------

// The host's main window: a visible top-level window of the test's thread.
class HostWindow {
 public:
  HostWindow();
  HWND get() const { return m_Window.get(); }

 private:
  kdr::win32::UniqueWindow m_Window;
};

// The host's application, command, documents and follow-up objects. The
// command object drives its control; the application is registered with the
// real application provider for the scope.
class Host {
 public:
  Host(HWND mainWindow, const std::wstring& keyName, const std::wstring& primaryTemplatePath);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  HostDocumentsDouble& documents() const;
  HostFollowUpDouble& followUp() const;
  IzuCommandDriver* driver() const { return command->driver.Get(); }
  // The driver's Finished (false without a driver).
  bool Finished() const;
  // Lets go of the command control, as a host does when its command ends;
  // the control detaches itself when it goes.
  void ReleaseDriver() const { command->driver.Reset(); }

  ComPtr<HostApplicationDouble> application;
  ComPtr<HostCommandDouble> command;
  ComPtr<IApplicationProvider> provider;
};

// ---- The screen's DPI ----------------------------------------------------------------------

// The DPI of this process's screen (Wine reads it once, as a process starts).
int ScreenDpi();

// This test program run again in a process of its own whose screen has dpi,
// with the tests that filter names (a gtest filter): the setting is made in
// the session's volatile branch of the user's settings and taken back as
// soon as the process has told (TellDpiTaken) that it runs, or has ended.
// What it printed and its exit code.
struct ChildRun {
  DWORD exitCode = 1;
  std::string output;
};
ChildRun RunAtDpi(int dpi, const std::wstring& filter);
// Inside a process that RunAtDpi started: its setting may go.
void TellDpiTaken();

// ---- The component ------------------------------------------------------------------------

// A CFileNew created by its programmatic id, as a host makes it.
ComPtr<_CFileNew> CreateFileNew();
// Command_Initialize through the interface, with the host's command object.
HRESULT CommandInitialize(_CFileNew& fileNew, IDispatch* command);
std::wstring HelpFileName(_CFileNew& fileNew);

}  // namespace kdr::test::e2e
