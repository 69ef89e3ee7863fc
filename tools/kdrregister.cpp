// kdrregister: registers or unregisters in-process COM servers.
//
//   kdrregister register|unregister <dll>...
//   kdrregister --help
//
// Calls QORRegisterServer / QORUnregisterServer when the DLL exports them
// (the component's own), else DllRegisterServer / DllUnregisterServer. Prints
// one line per DLL; the exit code is 0 when every DLL succeeded, 1 when any
// failed, 2 for a wrong command line. A DLL is registered in the registry
// view of the tool's own width: the 32-bit tool registers 32-bit DLLs, the
// 64-bit tool 64-bit ones.
#include <cstdio>
#include <string>

#include "base/Text.h"
#include "base/win32/Com.h"
#include "base/win32/Handle.h"

namespace {

using ServerEntry = HRESULT(__stdcall*)();

std::wstring FullPath(const std::wstring& path) {
  const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD written = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (written == 0 || written >= n) return path;
  full.resize(written);
  return full;
}

std::wstring Hex(DWORD code) {
  wchar_t text[16] = {};
  std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(code));
  return text;
}

void PrintLine(const std::wstring& line) {
  const std::string utf8 = kdr::ToUtf8(line) + "\n";
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

// One DLL; true when it succeeded.
bool Run(bool registering, const std::wstring& dll) {
  const wchar_t* verb = registering ? L"register" : L"unregister";
  const std::wstring path = FullPath(dll);
  const kdr::win32::UniqueLibrary library(::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!library) {
    const DWORD error = ::GetLastError();
    PrintLine(L"failed to " + std::wstring(verb) + L" " + dll + L": cannot load it (" + Hex(error) + L" " +
              kdr::win32::SystemMessage(static_cast<HRESULT>(error)) + L")");
    return false;
  }
  const char* own = registering ? "QORRegisterServer" : "QORUnregisterServer";
  const char* standard = registering ? "DllRegisterServer" : "DllUnregisterServer";
  const char* used = own;
  FARPROC entry = ::GetProcAddress(library.get(), own);
  if (entry == nullptr) {
    used = standard;
    entry = ::GetProcAddress(library.get(), standard);
  }
  if (entry == nullptr) {
    PrintLine(L"failed to " + std::wstring(verb) + L" " + dll + L": it exports neither " + kdr::FromUtf8(own) +
              L" nor " + kdr::FromUtf8(standard));
    return false;
  }
  const HRESULT hr = reinterpret_cast<ServerEntry>(reinterpret_cast<void*>(entry))();
  if (FAILED(hr)) {
    PrintLine(L"failed to " + std::wstring(verb) + L" " + dll + L": " + kdr::FromUtf8(used) + L" returned " +
              Hex(static_cast<DWORD>(hr)) + L" " + kdr::win32::SystemMessage(hr));
    return false;
  }
  PrintLine(std::wstring(registering ? L"registered " : L"unregistered ") + dll + L" (" + kdr::FromUtf8(used) + L")");
  return true;
}

}  // namespace

constexpr wchar_t kUsage[] = L"usage: kdrregister register|unregister <dll>...";

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (argc == 2 && (command == L"--help" || command == L"-h" || command == L"/?")) {
    PrintLine(kUsage);
    PrintLine(L"Registers (or unregisters) each in-process server given: through QORRegisterServer");
    PrintLine(L"(QORUnregisterServer) where the DLL exports it, else DllRegisterServer (DllUnregisterServer).");
    PrintLine(sizeof(void*) == 8 ? L"This is the 64-bit tool: it registers 64-bit DLLs, in the 64-bit registry view."
                                 : L"This is the 32-bit tool: it registers 32-bit DLLs, in the 32-bit registry view.");
    PrintLine(L"Exit code: 0 when every DLL succeeded, 1 when any failed, 2 for a wrong command line.");
    return 0;
  }
  if (argc < 3 || (command != L"register" && command != L"unregister")) {
    PrintLine(kUsage);
    return 2;
  }
  const kdr::win32::ComApartment apartment;  // for the type libraries the registration calls register
  bool allSucceeded = true;
  for (int i = 2; i < argc; ++i) allSucceeded = Run(command == L"register", argv[i]) && allSucceeded;
  return allSucceeded ? 0 : 1;
}
