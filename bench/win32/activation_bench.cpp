// The cost of a first and a second activation on the real path, under Wine: the real component DLL, the
// stand-ins (the walker kdrDirWalk412.ocx among them) and the real dialog, over a generated library of N
// templates. Each round makes a new command object and times its Activate to the dialog shown and painted
// with its highlighted item visible (bench/win32/PaintWatch.h), twice, then prints both times and their ratio. Run by
// hand (see README.md), never by CTest:
//   kdr_activation_bench.exe [templates, default 100000] [rounds, default 3]
#include "base/ScopeGuard.h"
#include "base/win32/Com.h"
#include "base/win32/Handle.h"
#include "bench/win32/PaintWatch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "HostPlatform.h"
#include "kdrFileNew412.h"
#include "tests/win32/doubles/HostDoubles.h"
#include "zuCommandDriver.h"

namespace {

using kdr::win32::ComPtr;

constexpr wchar_t kKeyName[] = L"kdrActivationBench.Application";
constexpr wchar_t kApplicationsKey[] = L"Software\\Vorlane\\Applications\\";
constexpr wchar_t kPlatformKey[] = L"Software\\Vorlane\\HostPlatform";
constexpr int kPerFolder = 100;
constexpr int kCmdCancel = 102;

// std::exit does not unwind the stack, so a run that ends here skips the destructors of Server and
// Settings and the removal of the work folder.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "kdr_activation_bench: %s\n", what.c_str());
  std::exit(1);
}

// The path up to its last backslash, without it: C:\a\b.exe gives C:\a. A path with no backslash
// comes back whole, since substr takes npos as "to the end".
std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

std::wstring ThisFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return Folder(path);
}

// DeleteFileW fails on a directory, so its failure is what sends the path on to the directory
// steps. The contents go first, because RemoveDirectoryW takes an empty directory and no other.
void RemoveTree(const std::wstring& path) {
  if (::DeleteFileW(path.c_str())) return;
  WIN32_FIND_DATAW found{};
  const kdr::win32::UniqueFind search(::FindFirstFileW((path + L"\\*").c_str(), &found));
  if (search) {
    do {
      const std::wstring name = found.cFileName;
      // The find lists the directory itself and its parent too; following them would recurse
      // without end or climb out of the tree.
      if (name != L"." && name != L"..") RemoveTree(path + L"\\" + name);
    } while (::FindNextFileW(search.get(), &found));
  }
  ::RemoveDirectoryW(path.c_str());
}

// ---- The world: servers, settings, the library ----------------------------------------

// A server of the build, registered through its own export for the run.
class Server {
 public:
  explicit Server(const std::wstring& path) : m_Module(::LoadLibraryW(path.c_str())) {
    // Success means exactly S_OK. A module that has neither export gives E_NOTIMPL from Call and
    // so ends the run as well.
    if (!m_Module || Call("QORRegisterServer", "DllRegisterServer") != S_OK) {
      Fail("cannot register " + std::string(path.begin(), path.end()));
    }
  }
  // The members are destroyed after this body, so the module is still loaded while its unregister
  // export runs.
  ~Server() { Call("QORUnregisterServer", "DllUnregisterServer"); }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

 private:
  HRESULT Call(const char* own, const char* standard) const {
    // The module's own export is preferred and the standard one is the fallback. Both are called
    // as taking no arguments and returning an HRESULT.
    FARPROC proc = ::GetProcAddress(m_Module.get(), own);
    if (!proc) proc = ::GetProcAddress(m_Module.get(), standard);
    if (!proc) return E_NOTIMPL;
    return reinterpret_cast<HRESULT(__stdcall*)()>(reinterpret_cast<void*>(proc))();
  }
  kdr::win32::UniqueLibrary m_Module;
};

// Creates the key along with its missing parents. A null name writes the key's default value, as
// for the template path.
void SetText(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  kdr::win32::UniqueKey key;
  if (::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr) !=
      ERROR_SUCCESS) {
    Fail("cannot write the settings");
  }
  ::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// The host's settings (one template folder) and the platform's error log, for the run.
class Settings {
 public:
  Settings(const std::wstring& library, const std::wstring& errorLog) {
    // Starts from nothing, so values left by a run that ended in Fail cannot mix with these.
    Remove();
    SetText(HKEY_LOCAL_MACHINE, Application() + L"\\TemplatePath", nullptr, library);
    SetText(HKEY_LOCAL_MACHINE, Application() + L"\\Setup", L"ApplicationExtension", L"drw");
    SetText(HKEY_CURRENT_USER, kPlatformKey, L"ErrorLog", errorLog);
  }
  // The application's key goes as a whole, but under the platform's key just the one value written
  // here is deleted, so its other values survive.
  ~Settings() {
    Remove();
    kdr::win32::UniqueKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kPlatformKey, 0, KEY_SET_VALUE, key.put()) == ERROR_SUCCESS) {
      ::RegDeleteValueW(key.get(), L"ErrorLog");
    }
  }
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

 private:
  static std::wstring Application() { return std::wstring(kApplicationsKey) + kKeyName; }
  static void Remove() {
    // Both roots are cleared, though the constructor writes the application's key under the
    // machine root alone. A key that is not there makes the call fail harmlessly.
    for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) ::RegDeleteTreeW(root, Application().c_str());
  }
};

// Folder0000 ... with kPerFolder empty templates each.
void MakeLibrary(const std::wstring& root, int templates) {
  ::CreateDirectoryW(root.c_str(), nullptr);
  std::wstring folder;
  for (int t = 0; t < templates; ++t) {
    // A new folder begins at every hundredth template, and the ones between reuse its path. The
    // added 10000 pads the number with zeros: t = 200 gives 10002, then "0002", so Folder0002.
    // Names stay distinct for up to a million templates.
    if (t % kPerFolder == 0) {
      folder = root + L"\\Folder" + std::to_wstring(10000 + t / kPerFolder).substr(1);
      ::CreateDirectoryW(folder.c_str(), nullptr);
    }
    const std::wstring file = folder + L"\\Template" + std::to_wstring(1000000 + t).substr(1) + L".kdr";
    // The handle closes at the end of the pass, leaving an empty file.
    const kdr::win32::UniqueKernelHandle made(
        ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!made) Fail("cannot make the library");
  }
}

// ---- One timed activation ---------------------------------------------------------------

// Once the watch saw the dialog painted with its highlighted item visible,
// the user cancels.
LRESULT CALLBACK CancelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kdr::bench::kPaintedMessage) {
    // The pointer is good because TimeActivation stores it before it raises the activation, and
    // the watch lives until that call has returned. The watch sets its dialog before it posts this
    // message.
    auto* watch = reinterpret_cast<kdr::bench::PaintWatch*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    ::PostMessageW(::GetDlgItem(watch->dialog, kCmdCancel), BM_CLICK, 0, 0);
    // The click is posted, not sent, so the dialog handles it after this procedure has returned.
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// From the host's Activate to the dialog shown and painted with its
// highlighted item visible, in milliseconds.
double TimeActivation(IzuCommandDriver& driver) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &CancelProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"kdrActivationBenchCancel";
  ::RegisterClassW(&windowClass);
  // A message-only window of this thread: the watch's message is dispatched here by whatever
  // message loop runs during the activation.
  const kdr::win32::UniqueWindow helper(::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0,
                                                          HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr));
  double start = 0, shown = 0;
  HRESULT raised = S_OK;
  {
    // The watch polls before the activation begins, and its destructor stops and joins its thread
    // at the end of this block, while the helper window still exists.
    kdr::bench::PaintWatch watch(::GetCurrentThreadId(), helper.get());
    ::SetWindowLongPtrW(helper.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&watch));
    // Taken after the watch is built, so starting its thread is not part of the figure.
    start = kdr::bench::Now();
    raised = driver.RaiseActivate();
    // This relies on RaiseActivate returning after the dialog has been cancelled: by then the
    // watch has stored its time. The closing of the dialog is not counted, as the time was taken
    // at the paint.
    shown = watch.done;
  }
  // Zero is the watch's starting value, so it means that no painted dialog was seen.
  if (FAILED(raised) || shown == 0) Fail("the dialog did not come up");
  return (shown - start) * 1e3;
}

// Counts newline bytes, so a last line without one is not counted. A file that cannot be opened
// counts as zero, which is the result when no log was written.
std::size_t Lines(const std::wstring& file) {
  // Sharing for writing lets the log be read while another handle still has it open for writing.
  const kdr::win32::UniqueKernelHandle read(::CreateFileW(
      file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!read) return 0;
  std::size_t lines = 0;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(read.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    lines += static_cast<std::size_t>(std::count(buffer, buffer + got, '\n'));
  }
  return lines;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // _wtoi gives 0 for text that is no number, and the lower bound turns that and negatives into 1,
  // so the mean is never divided by zero.
  const int templates = argc > 1 ? std::max(1, _wtoi(argv[1])) : 100000;
  const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 3;
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) Fail("no apartment");
  // Declared ahead of the COM pointers, so it runs after they have been released.
  const kdr::ScopeGuard uninitialize([] { ::CoUninitialize(); });

  wchar_t temp[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH + 1, temp);
  // The temporary path already ends in a backslash. The process id keeps runs at the same time
  // apart.
  const std::wstring work = std::wstring(temp) + L"kdr-activation-bench-" + std::to_wstring(::GetCurrentProcessId());
  const std::wstring library = work + L"\\Templates";
  const std::wstring errorLog = work + L"\\errors.log";
  ::CreateDirectoryW(work.c_str(), nullptr);
  std::printf("making a library of %d templates in folders of %d ...\n", templates, kPerFolder);
  std::fflush(stdout);
  MakeLibrary(library, templates);

  double sumRatio = 0;
  {
    const std::wstring build = ThisFolder();
    // Declared first in this block and so destroyed last: the servers stay loaded and registered
    // until the settings and the COM pointers are gone. They are held by pointer because a Server
    // cannot be copied or moved.
    std::vector<std::unique_ptr<Server>> servers;
    for (const wchar_t* name : {L"HostPlatform.dll", L"TXQCmCtl.ocx", L"kdrDirWalk412.ocx", L"kdrFileNew412.dll"}) {
      servers.push_back(std::make_unique<Server>(build + L"\\" + name));
    }
    const Settings settings(library, errorLog);
    const kdr::win32::UniqueWindow host(::CreateWindowExW(0, L"STATIC", L"Benchmark host",
                                                          WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 640, 480, nullptr,
                                                          nullptr, nullptr, nullptr));
    auto application = kdr::test::win32::Make<kdr::test::win32::HostApplicationDouble>();
    application->applicationKeyName = kKeyName;
    application->primaryTemplatePath = library;
    // Window handles have 32 significant bits even in a 64-bit process, so the narrowing loses
    // nothing.
    application->hwnd = static_cast<LONG>(reinterpret_cast<std::intptr_t>(host.get()));
    ComPtr<IApplicationProvider> provider;
    if (FAILED(::CoCreateInstance(CLSID_ApplicationProvider, nullptr, CLSCTX_INPROC_SERVER, IID_IApplicationProvider,
                                  provider.put_void()))) {
      Fail("no application provider");
    }
    provider->RegisterApplication(application.Get());

    CLSID clsid{};
    ::CLSIDFromProgID(L"kdrFileNew412.CFileNew", &clsid);
    for (int round = 1; round <= rounds; ++round) {
      // A new object per round makes the first activation its first, while the second runs on the
      // same object and shows what it kept.
      auto command = kdr::test::win32::Make<kdr::test::win32::HostCommandDouble>();
      command->application = application;
      command->drivesControl = true;
      ComPtr<_CFileNew> fileNew;
      if (FAILED(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__CFileNew, fileNew.put_void()))) {
        Fail("cannot create the command object");
      }
      // The call takes the address of an interface pointer. This one holds no reference of its
      // own; command keeps the object alive.
      IDispatch* given = command.Get();
      fileNew->Command_Initialize(&given);
      ComPtr<IzuCommandDriver> driver = command->driver;
      if (!driver || FAILED(driver->RaiseInitialize())) Fail("no command control");
      const double first = TimeActivation(*driver.Get());
      const double second = TimeActivation(*driver.Get());
      std::printf("round %d: %d templates: first activation %.0f ms, second %.0f ms, second/first %.3f\n", round,
                  templates, first, second, second / first);
      std::fflush(stdout);
      // The mean is of the ratios, so a slow round weighs no more than a quick one: 400 ms then
      // 100 ms adds 0.25, just as 800 then 200 does.
      sumRatio += second / first;
      // Terminate is raised while the command object still exists; then that object is released,
      // and after it the double's reference to the driver.
      driver->RaiseTerminate();
      fileNew.Reset();
      command->driver.Reset();
    }
    provider->RevokeApplication();
    std::printf("mean second/first over %d rounds: %.3f; error reports: %zu\n", rounds, sumRatio / rounds,
                Lines(errorLog));
  }
  // Runs after the block has let go of the servers and settings, and after the log in this folder
  // has been counted.
  RemoveTree(work);
  return 0;
}
