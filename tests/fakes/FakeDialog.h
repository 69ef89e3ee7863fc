// Fakes of the dialog's window (with a scripted user inside the modal show),
// the desktop services, and the file services the actions use.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "browser/ShellPort.h"
#include "base/Text.h"
#include "dialog/DesktopPort.h"
#include "dialog/DialogControls.h"
#include "dialog/DialogWindow.h"
#include "dialog/FileSystemPort.h"
#include "fakes/EventLog.h"
#include "fakes/FakeHost.h"

namespace kdr::test {

// Stands in for the dialog's window, its fonts, the desktop and the file system, so that the
// dialog's code runs without a screen or a disk. FakeDialogFactory builds each FakeDialogWindow,
// passes ownership to the caller and keeps a raw pointer for the test. The window sends a scripted
// user's keys and close requests to the DialogEvents it was built with, and observes the tree
// itself. Window, factory, desktop and file fakes write to an EventLog they hold by reference, so
// the log must outlive them.
class FakeFont : public settings::FontObject {
 public:
  std::wstring name = L"MS Sans Serif";
  std::int16_t size = 8;
  std::int16_t charset = 0;
  void SetName(const std::wstring& face) override { name = face; }
  void SetSize(std::int16_t points) override { size = points; }
  void SetCharset(std::int16_t value) override { charset = value; }
};

class FakeFontedControl : public settings::FontedControl {
 public:
  FakeFont font;
  settings::FontObject& Font() override { return font; }
};

class FakeDialogWindow : public dialog::DialogWindow, public browser::TreeViewObserver {
 public:
  FakeDialogWindow(EventLog& log, dialog::DialogEvents& handlers) : events(&handlers), m_Log(log) {
    for (const auto& caption : dialog::kCaptions) {
      captions[caption.control] = L"design";
      enabled[caption.control] = true;
    }
    // These addresses stay good for the window's life, because m_Controls is a fixed array that
    // never reallocates.
    for (auto& c : m_Controls) m_ControlPtrs.push_back(&c);
  }
  ~FakeDialogWindow() override {
    // Destroying here, while the members still exist, lets whileDestroyed use the window. A window
    // not destroyed before logs "window.destroyed" and then "window.deleted"; one already
    // destroyed logs only the second.
    FakeDialogWindow::Destroy();
    m_Log.Add("window.deleted");
  }

  dialog::DialogEvents* events;
  std::map<Control, std::wstring> captions;
  std::map<Control, bool> enabled;
  std::vector<Control> captionOrder;
  bool shown = false;
  bool destroyed = false;
  int modalShows = 0;
  dialog::WindowHandle handle = 0x7070;
  FakeFont formFont;
  // What the user does while the dialog is shown; runs inside ShowModal.
  std::function<void(FakeDialogWindow&)> user;
  // What a real window may raise while it is destroyed; runs once, inside Destroy.
  std::function<void(FakeDialogWindow&)> whileDestroyed;
  std::vector<const browser::Node*> added;
  const browser::Node* dropHighlight = nullptr;
  std::vector<const browser::Node*> scrolledTo;
  int clears = 0;  // the tree emptied for a fresh fill

  // ---- DialogWindow ----
  void SetEnabled(Control control, bool value) override {
    m_Log.Add(std::string("window.Enabled(") + std::to_string(static_cast<int>(control)) +
              ")=" + (value ? "True" : "False"));
    enabled[control] = value;
  }
  // Asking about a control that has no entry yet inserts it as disabled, since operator[] creates
  // a false value.
  bool Enabled(Control control) override { return enabled[control]; }
  void SetCaption(Control control, const std::wstring& caption) override {
    captions[control] = caption;
    captionOrder.push_back(control);
  }
  void ShowModal() override {
    // A destroyed window returns before the log entry and the count, so modalShows counts only the
    // shows that took place.
    if (destroyed) return;
    m_Log.Add("window.ShowModal");
    shown = true;
    ++modalShows;
    if (user) {
      auto script = user;  // the script may replace itself
      script(*this);
    }
    // A real modal loop runs until hidden; a script that leaves the dialog
    // up would hang it, so the fake just returns.
  }
  void Hide() override {
    m_Log.Add("window.Hide");
    shown = false;
  }
  void Destroy() override {
    if (destroyed) return;
    m_Log.Add("window.destroyed");
    // The flag goes up before whileDestroyed runs, so a Destroy called from inside it returns at
    // the check above.
    destroyed = true;
    shown = false;
    // The exchange empties the member first and runs the function from a temporary, so the member
    // can be reassigned during the call without destroying the running function.
    if (whileDestroyed) std::exchange(whileDestroyed, nullptr)(*this);
  }
  dialog::WindowHandle hWnd() override { return handle; }  // the dialog's and the font container's
  settings::FontContainer& FontContainer() override { return m_Fonts; }
  browser::TreeViewObserver* TreeView() override { return this; }

  // ---- TreeViewObserver ----
  void NodeAdded(const browser::Node& node) override { added.push_back(&node); }
  void NodeChanged(const browser::Node&) override {}
  void EnsureVisible(const browser::Node& node) override { scrolledTo.push_back(&node); }
  void DropHighlightChanged(const browser::Node* node) override { dropHighlight = node; }
  void Cleared() override {
    ++clears;
    // The nodes are held by address and not owned, so the records of the old fill are dropped with
    // it.
    added.clear();
    dropHighlight = nullptr;
    scrolledTo.clear();
  }

  // ---- The user's actions ----
  void PressKey(std::int16_t key, std::int16_t shift = 0) { events->Form_KeyDown(key, shift); }
  void RequestClose() { events->Form_CloseRequested(); }

 private:
  // ---- FontContainer ----
  class Fonts final : public settings::FontContainer {
   public:
    explicit Fonts(FakeDialogWindow& window) : m_Window(window) {}
    settings::ContainerKind Kind() override { return settings::ContainerKind::Form; }
    settings::FontObject& Font() override { return m_Window.formFont; }
    std::vector<settings::FontedControl*> Controls() override { return m_Window.m_ControlPtrs; }
    settings::DeviceContext hDC() override { return settings::DeviceContext{0xDC}; }
    settings::WindowHandle hWnd() override { return settings::WindowHandle{m_Window.handle}; }

   private:
    FakeDialogWindow& m_Window;
  };

  EventLog& m_Log;
  std::array<FakeFontedControl, dialog::kDialogControls.size()> m_Controls;
  std::vector<settings::FontedControl*> m_ControlPtrs;
  Fonts m_Fonts{*this};
};

class FakeDialogFactory : public dialog::DialogFactory, public HostSwitches<DialogFactoryMember> {
 public:
  explicit FakeDialogFactory(EventLog& log) : m_Log(log) {}
  std::vector<FakeDialogWindow*> windows;       // newest last; owned by the dialog
  std::function<void(FakeDialogWindow&)> user;  // given to every window made
  // Valid only after a window was made and while the newest one lives: the dialog deletes its
  // window without the list being told.
  FakeDialogWindow& window() { return *windows.back(); }
  std::unique_ptr<dialog::DialogWindow> CreateDialogWindow(dialog::DialogEvents& events) override {
    Check(DialogFactoryMember::CreateDialogWindow);
    m_Log.Add("window.created");
    auto w = std::make_unique<FakeDialogWindow>(m_Log, events);
    // The window gets a copy, so a later change to the factory's user affects only windows made
    // afterwards.
    w->user = user;
    windows.push_back(w.get());
    return w;
  }

 private:
  EventLog& m_Log;
};

class FakeDesktop : public dialog::Desktop, public HostSwitches<DesktopMember> {
 public:
  explicit FakeDesktop(EventLog& log) : m_Log(log) {}
  struct HelpCall {
    std::uintptr_t owner;
    std::wstring file;
    std::uint32_t command, data;
  };
  std::vector<HelpCall> helpCalls;
  void SetWindowPos(std::int32_t window, std::uintptr_t insertAfter, int x, int y, int cx, int cy,
                    std::uint32_t flags) override {
    m_Log.Add("desktop.SetWindowPos(" + std::to_string(window) + "," + std::to_string(insertAfter) + "," +
              std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(cx) + "," + std::to_string(cy) + "," +
              std::to_string(flags) + ")");
    Check(DesktopMember::SetWindowPos);
  }
  void HtmlHelp(std::uintptr_t owner, const std::wstring& file, std::uint32_t command, std::uint32_t data) override {
    m_Log.Add("desktop.HtmlHelp");
    Check(DesktopMember::HtmlHelp);
    // Reached only when Check does not throw, so helpCalls lists the successful calls while the
    // log lists each attempt.
    helpCalls.push_back({owner, file, command, data});
  }
  std::uintptr_t cursor = 0x77;  // the cursor shown; the wait cursor is 0x99
  std::uintptr_t ShowWaitCursor() override {
    m_Log.Add("desktop.ShowWaitCursor");
    Check(DesktopMember::ShowWaitCursor);
    // Returns the cursor shown before: the first call gives 0x77 and leaves 0x99, and
    // RestoreCursor(0x77) then logs 119, the same value in decimal.
    return std::exchange(cursor, 0x99);
  }
  void RestoreCursor(std::uintptr_t previous) override {
    m_Log.Add("desktop.RestoreCursor(" + std::to_string(previous) + ")");
    Check(DesktopMember::RestoreCursor);
    cursor = previous;
  }
  // The clock: each reading moves it on by tick.
  std::chrono::steady_clock::time_point now{};
  std::chrono::milliseconds tick{0};
  std::chrono::steady_clock::time_point Now() override {
    Check(DesktopMember::Now);
    // The clock moves before it is read: with a tick of 5 ms the first reading is 5 ms and the
    // second 10 ms. With the default tick of zero, time stands still.
    return now += tick;
  }

 private:
  EventLog& m_Log;
};

// Folders by path (case-insensitive); copies recorded.
class FakeFileSystem : public dialog::FileSystem, public HostSwitches<FileSystemMember> {
 public:
  explicit FakeFileSystem(EventLog& log) : m_Log(log) {}
  std::set<std::wstring> folders;  // lower-cased
  std::vector<std::pair<std::wstring, std::wstring>> copies;
  // Stored in lower case and looked up the same way, so "C:\Templates" added here is found as
  // "c:\TEMPLATES".
  void AddFolder(const std::wstring& path) { folders.insert(LowerCase(path)); }
  bool FolderExists(const std::wstring& path) override {
    Check(FileSystemMember::FolderExists);
    return folders.count(LowerCase(path)) != 0;
  }
  void CopyFile(const std::wstring& source, const std::wstring& target) override {
    m_Log.Add("files.CopyFile(" + ToUtf8(source) + "," + ToUtf8(target) + ")");
    Check(FileSystemMember::CopyFile);
    // Only the pair of paths is kept; no file is touched, and a copy that Check refuses is logged
    // but not recorded.
    copies.emplace_back(source, target);
  }

 private:
  EventLog& m_Log;
};

// A shell that cannot be created: the dialog tests have no shortcuts.
class NoShells : public browser::ShellFactory {
 public:
  // The refusal is an exception and not a null pointer, so code that asks for a shell goes down
  // its error path.
  std::unique_ptr<browser::Shell> CreateShell() override {
    throw Failure(FailureDetails{err::kCannotCreateObject, L"NoShells", L"no shell", {}, 0});
  }
};

}  // namespace kdr::test
