// Opens generated template libraries under Wine three ways in one run: a bare
// recursive Win32 listing, the walker stand-in's pair of walks alone, and the
// host's Activate through the real component, the real walker and the real
// dialog until the dialog is shown and painted. Prints each figure and the
// ratios; run by hand or by scripts/bench, never by ctest.
//
//   kdr_library_bench.exe [--repeat N] <library>...
//   kdr_library_bench.exe --shortcuts <plain library> <shortcut library>
//   kdr_library_bench.exe [--repeat N] --first-open <library>
//
// A library is a folder made by the native benchmark (kdr_library_bench
// generate), in the shape of bench/LibraryShape.h. --shortcuts makes, once, a
// library of the same shape whose templates are shortcuts to the plain one's,
// and compares the two. --first-open times the first opening in a fresh
// process against a bare program's showing the same dialog (FirstOpen.cpp).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "base/Text.h"
#include "base/win32/Dispatch.h"
#include "base/win32/Events.h"
#include "bench/LibraryShape.h"
#include "bench/win32/FirstOpen.h"
#include "bench/win32/PaintWatch.h"
#include "kdrDirWalk412.h"
#include "tests/win32/doubles/Registration.h"
#include "tests/win32/e2e/HostSide.h"
#include "tests/win32/e2e/UserSide.h"

#include <commctrl.h>
#include <psapi.h>
#include <shobjidl.h>

namespace kdr::bench {
namespace {

using kdr::win32::Bstr;
using kdr::win32::ComPtr;
using test::e2e::Host;

constexpr wchar_t kKeyName[] = L"kdrLibraryBench.Application";

// ---- What a library holds ----------------------------------------------------------

struct Tally {
  std::int64_t folders = 0;       // entered, the root included
  std::int64_t templates = 0;     // files ending in .kdr or .lnk
  std::int64_t keyTextChars = 0;  // of the nodes the tree will hold (keys as paths)
};

bool EndsWith(const wchar_t* name, std::size_t size, const wchar_t* tail) {
  const std::size_t n = std::wcslen(tail);
  return size >= n && ::_wcsicmp(name + size - n, tail) == 0;
}

// A tree listed as any program lists one: FindFirstFileExW and FindNextFileW,
// depth first, a path made only for a folder to enter; each folder entered
// to `onFolder`, each file's name to `onFile`.
template <typename OnFolder, typename OnFile>
void ListTree(const std::wstring& folder, const OnFolder& onFolder, const OnFile& onFile) {
  onFolder();
  WIN32_FIND_DATAW data{};
  const HANDLE find = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> folders;
  do {
    const wchar_t* name = data.cFileName;
    const std::size_t size = std::wcslen(name);
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      if (name[0] == L'.' && (size == 1 || (size == 2 && name[1] == L'.'))) continue;
      folders.push_back(folder + L"\\" + name);
    } else {
      onFile(folder, name, size);
    }
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  for (const auto& sub : folders) ListTree(sub, onFolder, onFile);
}

// The bare listing; what it saw.
void ListBare(const std::wstring& library, Tally& tally) {
  ListTree(
      library, [&] { ++tally.folders; },
      [&](const std::wstring& folder, const wchar_t* name, std::size_t size) {
        if (!EndsWith(name, size, L".kdr") && !EndsWith(name, size, L".lnk")) return;
        ++tally.templates;
        tally.keyTextChars += static_cast<std::int64_t>(folder.size() + 1 + 2 * size);
      });
}

// The shortcuts' floor: the bare listing, and each shortcut resolved as any
// program resolves one, a shell link object loaded from the file
// (IPersistFile) and asked for its path; one class object for them all.
void ListAndResolve(const std::wstring& library, IClassFactory& links, std::int64_t& resolved) {
  ListTree(
      library, [] {},
      [&](const std::wstring& folder, const wchar_t* name, std::size_t size) {
        if (!EndsWith(name, size, L".lnk")) return;
        ComPtr<IShellLinkW> link;
        ComPtr<IPersistFile> file;
        wchar_t target[MAX_PATH] = {};
        if (SUCCEEDED(links.CreateInstance(nullptr, IID_IShellLinkW, link.put_void())) && SUCCEEDED(link.As(&file)) &&
            SUCCEEDED(file->Load((folder + L"\\" + name).c_str(), STGM_READ)) &&
            link->GetPath(target, MAX_PATH, nullptr, 0) == S_OK) {
          ++resolved;
        }
      });
}

double ShortcutFloor(const std::wstring& library) {
  ComPtr<IClassFactory> links;
  if (FAILED(::CoGetClassObject(CLSID_ShellLink, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, links.put_void()))) {
    return 0;
  }
  std::int64_t resolved = 0;
  const double t = Now();
  ListAndResolve(library, *links.Get(), resolved);
  return Now() - t;
}

// ---- The walker alone --------------------------------------------------------------

// The pair of walks the component makes over a root, on the registered
// walker, with a sink that only counts: the items reported.
std::int64_t WalkAlone(const std::wstring& root) {
  CLSID clsid{};
  kdr::win32::ThrowIfFailed(::CLSIDFromProgID(L"kdrDirWalk412.DirWalk", &clsid));
  ComPtr<IDispatch> walker;
  kdr::win32::ThrowIfFailed(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, walker.put_void()));
  std::int64_t items = 0;
  const kdr::win32::EventSubscription events(walker.Get(), DIID___DirWalk, {{1, [&items](const DISPPARAMS&, UINT*) {
                                                                               ++items;
                                                                               return S_OK;
                                                                             }}});
  kdr::win32::PutProperty(walker.Get(), 0x68030000, kdr::win32::BoolVariant(true));
  kdr::win32::PutProperty(walker.Get(), 0x68030001, kdr::win32::ShortVariant(100));
  for (const auto& [mode, pattern] : {std::pair{2, L"*."}, std::pair{0, L"*.*"}}) {
    const Bstr patternText(pattern);
    Bstr folder(root);
    BSTR* slot = folder.put();
    *slot = Bstr(root).Release();
    kdr::win32::CallMethod(
        walker.Get(), 0x60030004,
        {kdr::win32::LongVariant(mode), kdr::win32::TextVariant(patternText.get()), kdr::win32::TextReference(slot)});
  }
  return items;
}

// ---- Activate to the dialog shown and painted ----------------------------------------

// The process's committed private bytes (its page file usage): its heaps,
// the large blocks they map apart and what the controls allocate. Walking
// the heaps instead never ended under Wine once a library of 100,000
// templates was open, and Wine leaves PrivateUsage at 0.
std::int64_t PrivateBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<std::int64_t>(counters.PagefileUsage);
}

struct Opening {
  double seconds = 0;             // from the host's Activate to the dialog shown and painted
  std::int64_t memoryGrowth = 0;  // private bytes then, less before the Activate
  bool shown = false;
};

struct HelperState {
  HWND dialog = nullptr;
  std::int64_t privateThen = 0;
  PaintWatch* watch = nullptr;
};

LRESULT CALLBACK HelperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kPaintedMessage) {
    auto* state = reinterpret_cast<HelperState*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    state->privateThen = PrivateBytes();
    ::PostMessageW(state->watch->dialog, WM_CLOSE, 0, 0);  // the user's close: the activation ends
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// One command object, initialised and activated on root, until its dialog is
// shown and painted; then the user closes it.
Opening Activate(HWND mainWindow, const std::wstring& root) {
  Opening opening;
  Host host(mainWindow, kKeyName, root);
  ComPtr<_CFileNew> fileNew = test::e2e::CreateFileNew();
  if (!fileNew || test::e2e::CommandInitialize(*fileNew.Get(), host.command.Get()) != S_OK || !host.driver()) {
    std::fprintf(stderr, "the command object could not be set up\n");
    return opening;
  }
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &HelperProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"kdrLibraryBenchHelper";
  ::RegisterClassW(&windowClass);
  const kdr::win32::UniqueWindow helper(::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0,
                                                          HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr));
  HelperState state;
  ::SetWindowLongPtrW(helper.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));

  const std::int64_t privateBefore = PrivateBytes();
  double start = 0;
  {
    PaintWatch watch(::GetCurrentThreadId(), helper.get());
    state.watch = &watch;
    start = Now();
    host.driver()->RaiseActivate();
    opening.shown = watch.done != 0;
    opening.seconds = watch.done - start;
  }
  opening.memoryGrowth = state.privateThen - privateBefore;
  host.driver()->RaiseTerminate();
  fileNew.Reset();
  test::e2e::PumpPending();
  return opening;
}

// ---- The shortcut library ----------------------------------------------------------

// Mirrors the plain library's folders under links, a shortcut
// "<name>.lnk" to each template; once (a marker file says it is complete).
void MakeShortcutLibrary(const std::wstring& plain, const std::wstring& links) {
  const std::wstring marker = links + L"\\..\\" + links.substr(links.find_last_of(L'\\') + 1) + L".complete";
  if (::GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES) return;
  std::fprintf(stderr, "making the shortcut library (once)...\n");
  std::vector<std::wstring> pending{L""};
  while (!pending.empty()) {
    const std::wstring relative = pending.back();
    pending.pop_back();
    ::CreateDirectoryW((links + relative).c_str(), nullptr);
    for (const auto& name : test::winsupport::NamesIn(plain + relative)) {
      const std::wstring path = plain + relative + L"\\" + name;
      if ((::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        pending.push_back(relative + L"\\" + name);
      } else {
        test::winsupport::MakeShortcut(links + relative + L"\\" + name + L".lnk", path);
      }
    }
  }
  ::CloseHandle(::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

// ---- The run -----------------------------------------------------------------------

struct Figures {
  std::wstring library;
  Tally tally;
  double listing = 1e300, walks = 1e300, activate = 1e300;
  // Each round's own ratios: measured seconds apart, they hold while the
  // machine's speed drifts from one round to the next.
  std::vector<double> walksPerListing, openPerListing;
  std::vector<double> opens;  // each round's, for the rounds' own net cost
  std::int64_t items = 0, memoryGrowth = 0;
  bool shown = true;
  bool ofShortcuts = false;  // not counted in how flat the cost per template is
  double floor = 1e300;      // of a shortcut library: its listing and each shortcut resolved
  std::vector<double> openPerFloor;
};

std::wstring Absolute(const std::wstring& path) {
  std::wstring full(32768, L'\0');
  full.resize(::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  return full;
}

// Each measure repeat times over each library, interleaved, the best of each
// kept (the machine is shared: the least disturbed run is the truest).
std::vector<Figures> Measure(const std::vector<std::wstring>& libraries, const std::wstring& shortcuts, int repeat) {
  test::win32::ComApartment apartment;
  test::e2e::RegisteredServers servers(test::e2e::BuildFolder() + L"\\kdrFileNew412.dll");
  test::e2e::ErrorLog log;
  test::e2e::HostWindow window;
  std::vector<Figures> all;
  for (const auto& library : libraries) {
    Figures f;
    f.library = Absolute(library);
    f.ofShortcuts = !shortcuts.empty() && f.library == shortcuts;
    ListBare(f.library, f.tally);  // warms the file system's caches
    all.push_back(f);
  }
  // The small libraries, over in a moment, are measured five times as often:
  // the machine's disturbances weigh most on them.
  for (int round = 0; round < repeat * kSmallRounds; ++round) {
    for (auto& f : all) {
      if (round >= repeat && (f.tally.templates > kSmall || f.ofShortcuts)) continue;
      const test::e2e::MachineSettings settings(kKeyName, f.library, L"", L"drw");
      Tally tally;
      double t = Now();
      ListBare(f.library, tally);
      const double listing = Now() - t;
      t = Now();
      f.items = WalkAlone(f.library);
      const double walks = Now() - t;
      const double floor = f.ofShortcuts ? ShortcutFloor(f.library) : 0;
      const Opening opening = Activate(window.get(), f.library);
      f.shown = f.shown && opening.shown;
      if (f.ofShortcuts) {
        f.floor = std::min(f.floor, floor);
        f.openPerFloor.push_back(opening.seconds / floor);
      }
      f.listing = std::min(f.listing, listing);
      f.walks = std::min(f.walks, walks);
      f.activate = std::min(f.activate, opening.seconds);
      f.walksPerListing.push_back(walks / listing);
      f.openPerListing.push_back(opening.seconds / listing);
      f.opens.push_back(opening.seconds);
      if (round == 0 || opening.memoryGrowth < f.memoryGrowth) f.memoryGrowth = opening.memoryGrowth;
    }
  }
  if (!log.Entries().empty()) std::fprintf(stderr, "the component reported failures:\n%s", log.Describe().c_str());
  return all;
}

// The last folder of a path, as the tables name a library.
std::string NameOf(const std::wstring& library) { return kdr::ToUtf8(library.substr(library.find_last_of(L'\\') + 1)); }

void Print(const std::vector<Figures>& all) {
  // What Activate costs whatever the number of templates (the dialog, the
  // tree opened down to the first template, its first screen drawn): that
  // of the smallest library whose first screen is full, when one was
  // measured.
  double fixed = 0;
  const std::vector<double>* fixedOpens = nullptr;
  for (const auto& f : all) {
    if (f.tally.templates == kFirstScreen) {
      fixed = f.activate;
      fixedOpens = &f.opens;
    }
  }
  std::printf("%-26s %9s %7s %9s %8s %8s %7s %7s %8s %8s %9s %9s %9s %7s\n", "library (under Wine)", "templates",
              "folders", "listing_s", "walks_s", "open_s", "walks/l", "open/l", "walks/l~", "open/l~", "open_us/t",
              "net_us/t", "net_us/t~", "memory");
  Spread best, middles;
  for (const auto& f : all) {
    const char* note = f.shown ? "" : "  (the dialog never showed)";
    if (f.tally.templates == kFirstScreen) {
      std::printf("%-26s %9d %7lld %9.3f %8.3f %8.3f %7s %7s %8s %8s %9s %9s %9s %7s  (the fixed cost)%s\n",
                  NameOf(f.library).c_str(), static_cast<int>(kFirstScreen), static_cast<long long>(f.tally.folders),
                  f.listing, f.walks, f.activate, "-", "-", "-", "-", "-", "-", "-", "-", note);
      continue;
    }
    const auto templates = static_cast<double>(f.tally.templates);
    const double net = NetMicroseconds(f.activate, fixed, f.tally.templates);
    const double middle = fixedOpens ? MiddleNet(f.opens, *fixedOpens, f.tally.templates) : 0;
    if (!f.ofShortcuts) {
      best.Add(net);
      middles.Add(middle);
    }
    const double bytes = static_cast<double>(f.tally.keyTextChars) * sizeof(wchar_t);
    std::printf("%-26s %9lld %7lld %9.3f %8.3f %8.3f %7.2f %7.2f %8.2f %8.2f %9.2f %9.2f %9.2f %7.2f%s\n",
                NameOf(f.library).c_str(), static_cast<long long>(f.tally.templates),
                static_cast<long long>(f.tally.folders), f.listing, f.walks, f.activate, f.walks / f.listing,
                f.activate / f.listing, Median(f.walksPerListing), Median(f.openPerListing),
                f.activate * 1e6 / templates, net, middle, static_cast<double>(f.memoryGrowth) / bytes, note);
  }
  PrintFlat(best, middles);
  std::printf(
      "listing: FindFirstFileExW/FindNextFileW; walks: the walker stand-in's pair of walks; open: Activate to "
      "the dialog shown and painted (net: what a template adds beyond the fixed cost); memory: growth of the process's "
      "private "
      "bytes at that point over the bytes of the nodes' keys and texts; best of each over the repeats; walks/l~ and "
      "open/l~: the middle of the "
      "rounds' own ratios, each round's measures taken seconds apart; net~: the middle of the rounds' own net cost, "
      "each with the fixed cost of its round.\n");
}

int Run(int argc, wchar_t** argv) {
  // The component and the stand-ins lie in the build's folder, one above this program's.
  if (std::getenv("KDR_COMPONENT_DLL") == nullptr) {
    _putenv_s("KDR_COMPONENT_DLL", kdr::ToUtf8(test::e2e::ExecutableFolder() + L"\\..\\kdrFileNew412.dll").c_str());
  }
  if (argc == 4 && std::wstring(argv[1]) == L"--open-child") return RunFirstOpenChild(argv[2], Absolute(argv[3]));
  int repeat = 3;
  std::wstring firstOpen;
  std::vector<std::wstring> libraries;
  std::wstring plain, links;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--repeat" && i + 1 < argc) {
      repeat = std::max(1, _wtoi(argv[++i]));
    } else if (arg == L"--first-open" && i + 1 < argc) {
      firstOpen = Absolute(argv[++i]);
    } else if (arg == L"--shortcuts" && i + 2 < argc) {
      plain = Absolute(argv[++i]);
      links = Absolute(argv[++i]);
    } else {
      libraries.push_back(arg);
    }
  }
  if (!firstOpen.empty()) {
    const int result = RunFirstOpen(firstOpen, repeat);
    if (result != 0 || libraries.empty()) return result;
  }
  if (!plain.empty()) {
    {
      test::win32::ComApartment apartment;
      MakeShortcutLibrary(plain, links);
    }
    libraries.push_back(plain);
    libraries.push_back(links);
  }
  if (libraries.empty()) {
    std::fprintf(stderr,
                 "usage: kdr_library_bench.exe [--repeat N] [--first-open <library>] [--shortcuts <plain> <links>] "
                 "<library>...\n");
    return 2;
  }
  const auto all = Measure(libraries, links, repeat);
  Print(all);
  if (!plain.empty()) {
    const auto& p = all[all.size() - 2];
    const auto& l = all.back();
    std::printf(
        "shortcuts: %lld template shortcuts open in %.3f s against %.3f s for as many plain templates "
        "(%.2f times; %.0f us a shortcut more)\n",
        static_cast<long long>(l.tally.templates), l.activate, p.activate, l.activate / p.activate,
        (l.activate - p.activate) * 1e6 / static_cast<double>(std::max<std::int64_t>(l.tally.templates, 1)));
    std::printf(
        "shortcuts' floor: the bare listing and IShellLinkW (IPersistFile Load, GetPath) of each, %.3f s; open/floor "
        "%.2f (the middle of the rounds' own: %.2f)\n",
        l.floor, l.activate / l.floor, Median(l.openPerFloor));
  }
  return 0;
}

}  // namespace
}  // namespace kdr::bench

int wmain(int argc, wchar_t** argv) {
  try {
    return kdr::bench::Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
  }
  return 1;
}
