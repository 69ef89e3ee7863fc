// kdrregister: registers or unregisters in-process COM servers.
//
//   kdrregister register|unregister <dll>...
//
// Calls QORRegisterServer / QORUnregisterServer when the DLL exports them
// (the component's own), else DllRegisterServer / DllUnregisterServer. Prints
// one line per DLL; the exit code is 0 when every DLL succeeded, 1 when any
// failed, 2 for a wrong command line.
#include <cstdio>
#include <string>

#include "base/Text.h"
#include "base/win32/WinApi.h"

namespace {

using ServerEntry = HRESULT(__stdcall*)();

// A loaded library, freed on every path.
class Library {
 public:
  // The altered search looks for the DLL's own dependencies in its folder and needs an absolute
  // path, which is why Run passes the result of FullPath. A failed load leaves null, which Run
  // checks.
  explicit Library(const std::wstring& path)
      : module_(::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {}
  ~Library() {
    if (module_ != nullptr) ::FreeLibrary(module_);
  }
  // A copy would free the same module twice.
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

// COM for the registration calls (type libraries), for the tool's run.
class Apartment {
 public:
  // Success includes S_FALSE, for COM already initialized on this thread, which also needs its
  // CoUninitialize. A failed call must not be balanced by one, so the outcome is kept.
  Apartment() : initialized_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~Apartment() {
    if (initialized_) ::CoUninitialize();
  }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;

 private:
  bool initialized_;
};

// The first call returns the size with the terminating null, the second the length without it: for
// "C:\a.dll", 9 and then 8. If either call fails or the path has outgrown the buffer, the path is
// returned as given.
std::wstring FullPath(const std::wstring& path) {
  const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD written = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (written == 0 || written >= n) return path;
  full.resize(written);
  return full;
}

// Gives an empty text for a code the system doesn't know. Inserts are ignored because no arguments
// are passed for them. The system allocates the buffer, hence the LocalFree, and the message's
// closing line break is cut to keep the output to one line.
std::wstring SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n != 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return text;
}

std::wstring Hex(DWORD code) {
  wchar_t text[16] = {};
  std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(code));
  return text;
}

// Flushed at once, so that a line already printed isn't lost if the next DLL's code ends the
// process.
void PrintLine(const std::wstring& line) {
  const std::string utf8 = kdr::ToUtf8(line) + "\n";
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

// One DLL; true when it succeeded.
bool Run(bool registering, const std::wstring& dll) {
  const wchar_t* verb = registering ? L"register" : L"unregister";
  const std::wstring path = FullPath(dll);
  const Library library(path);
  if (library.get() == nullptr) {
    // Read before anything else is called, since building and printing the line could overwrite
    // it.
    const DWORD error = ::GetLastError();
    PrintLine(L"failed to " + std::wstring(verb) + L" " + dll + L": cannot load it (" + Hex(error) + L" " +
              SystemMessage(error) + L")");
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
  // The library must stay loaded during this call; it is freed when Run returns. Any success code
  // counts, S_FALSE included.
  const HRESULT hr = reinterpret_cast<ServerEntry>(reinterpret_cast<void*>(entry))();
  if (FAILED(hr)) {
    PrintLine(L"failed to " + std::wstring(verb) + L" " + dll + L": " + kdr::FromUtf8(used) + L" returned " +
              Hex(static_cast<DWORD>(hr)) + L" " + SystemMessage(static_cast<DWORD>(hr)));
    return false;
  }
  PrintLine(std::wstring(registering ? L"registered " : L"unregistered ") + dll + L" (" + kdr::FromUtf8(used) + L")");
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (argc < 3 || (command != L"register" && command != L"unregister")) {
    PrintLine(L"usage: kdrregister register|unregister <dll>...");
    return 2;
  }
  // Declared before the loop so that COM outlasts every DLL loaded in it.
  const Apartment apartment;
  bool allSucceeded = true;
  // Run stands left of the && so that a failure doesn't skip the DLLs after it. If the first fails
  // and the second succeeds, both are run and the result stays false.
  for (int i = 2; i < argc; ++i) allSucceeded = Run(command == L"register", argv[i]) && allSucceeded;
  return allSucceeded ? 0 : 1;
}
