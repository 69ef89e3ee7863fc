// kdrDemoHost.exe: the demo drawing application's entry point and its modes.
//   kdrDemoHost.exe [--primary <folder>]                       the application, interactive
//   kdrDemoHost.exe --auto --choose <item text> [--screenshot <dialog.bmp>] [--window-screenshot <window.bmp>]
//                   [--transcript <file>] [--primary <folder>]      the same, driving the dialog by itself
//   kdrDemoHost.exe --make-shortcut <file.lnk> <target> [<file.lnk> <target>...]   shortcut files (sample set-up)
#include <cstdio>
#include <string>
#include <vector>

#include "base/Text.h"
#include "base/win32/Com.h"
#include "base/win32/Handle.h"
#include <commctrl.h>
#include <shellapi.h>

#include "demo/Capture.h"
#include "demo/DemoApp.h"

namespace {

std::vector<std::wstring> Arguments() {
  int count = 0;
  LPWSTR* list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // The list and its strings are one block from the system; the owner frees it on return, after
  // the loop has copied each string.
  const kdr::win32::UniqueLocalMemory owned(list);
  std::vector<std::wstring> arguments;
  // Index 0 is the program's own name. If the command line could not be split, list is null and
  // the result is empty.
  for (int i = 1; list && i < count; ++i) arguments.emplace_back(list[i]);
  return arguments;
}

// A GUI program's standard error may go nowhere; it is all there is before a window.
void Complain(const std::wstring& text) {
  const std::string line = kdr::ToUtf8(L"kdrDemoHost: " + text) + "\n";
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  // Without a usable error handle the text is dropped silently, as there is nowhere else to put it
  // yet.
  if (err && err != INVALID_HANDLE_VALUE)
    ::WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// "C:\demo\kdrDemoHost.exe" gives "C:\demo", with no backslash at the end, so callers add their
// own. A path without a backslash gives an empty string.
std::wstring ExecutableFolder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  const auto slash = folder.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
}

using kdr::win32::ComApartment;

// Pairs of shortcut file and target; every pair is tried.
int MakeShortcutMode(const std::vector<std::wstring>& pairs) {
  const ComApartment apartment;
  demo::HostLog log;
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    // Guarded turns a failure into a line of the log, so one bad pair does not stop those after
    // it.
    kdr::Guarded(log, L"shortcut " + pairs[i], [&] { demo::MakeShortcut(pairs[i], pairs[i + 1]); });
  }
  for (const auto& line : log.Lines()) Complain(line);
  return log.Empty() ? 0 : 1;
}

}  // namespace

// The arguments are read completely before COM or a window is started. Exit code 2 means a wrong
// command line, 1 that COM could not start; otherwise the application's own status is returned.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  const auto arguments = Arguments();
  demo::DemoOptions options;
  options.primaryTemplatePath = ExecutableFolder() + L"\\samples\\Templates";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& name = arguments[i];
    // An option that needs a value but stands last matches no branch below and ends in the
    // complaint about an incomplete argument.
    const bool hasValue = i + 1 < arguments.size();
    if (name == L"--make-shortcut") {
      // This mode takes the whole rest of the command line, so options after it would be read as
      // file names. Three names, for example, are refused as an incomplete pair.
      const std::vector<std::wstring> pairs(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
      if (pairs.empty() || pairs.size() % 2 != 0) {
        Complain(L"--make-shortcut needs pairs of <file.lnk> <target>");
        return 2;
      }
      return MakeShortcutMode(pairs);
    }
    if (name == L"--auto") {
      options.automatic = true;
    } else if (hasValue && name == L"--screenshot") {
      // The increment consumes the value, which is taken as it stands even if it begins with "--".
      options.screenshot = arguments[++i];
    } else if (hasValue && name == L"--choose") {
      options.choose = arguments[++i];
    } else if (hasValue && name == L"--window-screenshot") {
      options.windowScreenshot = arguments[++i];
    } else if (hasValue && name == L"--transcript") {
      options.transcript = arguments[++i];
    } else if (hasValue && name == L"--primary") {
      options.primaryTemplatePath = arguments[++i];
    } else {
      Complain(L"unknown or incomplete argument " + name +
               L"; usage: kdrDemoHost [--primary <folder>] [--auto --choose <item> [--screenshot <dialog.bmp>] "
               L"[--window-screenshot <window.bmp>] [--transcript <file>]] | --make-shortcut <file.lnk> <target>...");
      return 2;
    }
  }
  // Checked after the loop, so --auto and --choose may come in either order.
  if (options.automatic && options.choose.empty()) {
    Complain(L"--auto needs --choose <item text>");
    return 2;
  }

  // Declared outside the application's block, so COM outlives the application and the interface
  // pointers it may hold.
  const ComApartment apartment;
  if (FAILED(apartment.status())) {
    Complain(L"COM could not start");
    return 1;
  }
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  // An automatic run ignores the show state the launcher asked for, so a minimised start still
  // gives a normal window. It is read here because options is moved from below.
  const int showAs = options.automatic ? SW_SHOWNORMAL : show;
  int status = 0;
  {
    demo::DemoApp app(std::move(options));
    status = app.Run(instance, showAs);
  }
  return status;
}
