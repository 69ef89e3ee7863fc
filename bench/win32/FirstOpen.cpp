// The first opening in a fresh process against a bare program that shows
// the same dialog: each round starts this program twice more, once as a host
// that creates the command object, initialises it and activates it, once as
// a bare program that lays out the same dialog with the same controls,
// pictures and items itself; both run to the dialog shown and painted with
// its highlighted item visible, then close it. The time runs from the
// process's creation; each child tells when it passed its stages.
#include "bench/win32/FirstOpen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/Text.h"
#include "bench/LibraryShape.h"
#include "bench/win32/PaintWatch.h"
#include "dialog/TreePictures.h"
#include "dialog/win32/Win32DialogImages.h"
#include "dialog/win32/Win32DialogLayout.h"
#include "tests/win32/doubles/Registration.h"
#include "tests/win32/e2e/HostSide.h"
#include "tests/win32/e2e/UserSide.h"

namespace kdr::bench {
namespace {

using kdr::win32::ComPtr;

// RunChild reads these lines back as a word, a word and a number split at blanks, so a stage name
// must hold no blank. The time is the clock's own reading, not a span: the parent takes its own
// start away from it.
void Stage(const char* name) {
  std::printf("stage %s %.6f\n", name, Now());
  // Standard output is a pipe in the child, where the runtime holds text back until its buffer
  // fills; the flush hands each stage over as it is passed.
  std::fflush(stdout);
}

// ---- The end point, in the child ----------------------------------------------------

LRESULT CALLBACK CloserProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The user data is still null while the window is being created. Messages of that time go to
  // DefWindowProcW, and both openers store the watch before the dialog can paint.
  if (message == kPaintedMessage) {
    auto* watch = reinterpret_cast<PaintWatch*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Prints the moment the watch recorded, not the present one, so the wait until this message is
    // handled does not count.
    std::printf("stage painted %.6f\n", watch->done);
    std::fflush(stdout);
    ::PostMessageW(watch->dialog, WM_CLOSE, 0, 0);  // the user's close: the showing ends
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// A message-only window that closes the dialog once the watch saw it painted.
kdr::win32::UniqueWindow MakeCloser() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &CloserProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"kdrFirstOpenCloser";
  ::RegisterClassW(&windowClass);
  return kdr::win32::UniqueWindow(::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                                    nullptr, windowClass.hInstance, nullptr));
}

// ---- The component's side --------------------------------------------------------------

int OpenComponent(HWND host, const std::wstring& library) {
  test::e2e::Host objects(host, kFirstOpenKeyName, library);
  Stage("host");
  ComPtr<_CFileNew> fileNew = test::e2e::CreateFileNew();
  Stage("created");
  // Any failure in the set-up ends the child with 1 and no painted stage, and the parent then
  // drops the round.
  if (!fileNew || test::e2e::CommandInitialize(*fileNew.Get(), objects.command.Get()) != S_OK || !objects.driver()) {
    return 1;
  }
  Stage("initialised");
  // Made before the watch and outside its block, so the window the watch was given outlives it.
  const auto closer = MakeCloser();
  {
    PaintWatch watch(::GetCurrentThreadId(), closer.get());
    ::SetWindowLongPtrW(closer.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&watch));
    Stage("activate");
    // The result is checked right after this call, so the dialog must have been shown, painted and
    // closed within it.
    objects.driver()->RaiseActivate();
    if (watch.done == 0) return 1;
  }
  objects.driver()->RaiseTerminate();
  fileNew.Reset();
  test::e2e::PumpPending();
  return 0;
}

// ---- The bare program's side -----------------------------------------------------------

bool g_Closed = false;

// FALSE for WM_INITDIALOG keeps the dialog manager from setting the focus, which OpenBare gives to
// the OK button itself. WM_CLOSE only sets the flag: the message loop sees it after the dispatch
// and ends, and the window goes with its owner in OpenBare.
INT_PTR CALLBACK BareProc(HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) return FALSE;
  if (message == WM_CLOSE) {
    g_Closed = true;
    return TRUE;
  }
  return FALSE;
}

HTREEITEM Insert(HWND tree, HTREEITEM parent, const std::wstring& text, int image) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  // The structure wants a writable pointer, but an insertion only reads the text and the tree
  // keeps its own copy, so the string may go after the call.
  insert.item.pszText = const_cast<wchar_t*>(text.c_str());
  insert.item.iImage = image;
  // The same picture for both states, or an item would change its picture when selected.
  insert.item.iSelectedImage = image;
  return reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// The folder's items under parent, folders first, depth first; the first
// template's item.
HTREEITEM Fill(HWND tree, HTREEITEM parent, const std::wstring& folder) {
  HTREEITEM first = nullptr;
  // Files wait here until the listing ends, since the file system may mix them with folders and
  // the tree shows folders first.
  std::vector<std::wstring> files;
  WIN32_FIND_DATAW data{};
  const HANDLE find = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
  // A folder that cannot be listed keeps its own item, without children, and yields no template.
  if (find == INVALID_HANDLE_VALUE) return nullptr;
  do {
    const std::wstring name = data.cFileName;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      files.push_back(name);
    } else if (name != L"." && name != L"..") {
      // The subfolder is filled before the next entry is read, so the first template may lie deep:
      // with a\x.kdr and b.kdr in the folder, the result is x.kdr's item. A subfolder without
      // files gives null and leaves the search open.
      const HTREEITEM sub = Fill(tree, Insert(tree, parent, name, 0), folder + L"\\" + name);
      if (!first) first = sub;
    }
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  for (const auto& name : files) {
    const HTREEITEM item = Insert(tree, parent, name, 2);
    if (!first) first = item;
  }
  return first;
}

// The dialog as a program lays it out by hand: the same template, controls,
// captions, one font of the system's face, the same pictures and the items.
int OpenBare(HWND host, const std::wstring& library) {
  INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_TREEVIEW_CLASSES};
  ::InitCommonControlsEx(&classes);
  const dialog::win32::Dpi dpi = dialog::win32::ScreenDpi();
  const auto layout = dialog::win32::DialogTemplate();
  const kdr::win32::UniqueDialog dialog(::CreateDialogIndirectParamW(
      ::GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(layout.data()), host, &BareProc, 0));
  if (!dialog) return 1;
  // The size of the client area at first. The adjustment adds borders and caption around it, which
  // can make left and top negative, so the outer size is taken later as right less left and bottom
  // less top.
  RECT frame{0, 0, dialog::win32::ToPixels(6645, dpi.x), dialog::win32::ToPixels(3960, dpi.y)};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(dialog.get(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongW(dialog.get(), GWL_EXSTYLE)));
  LOGFONTW face{};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
  // A negative height asks for the character height without the leading. 8 points at 96 dpi give 8
  // * 96 / 72 = 10.67, rounded to 11, so -11.
  face.lfHeight = -::MulDiv(8, dpi.y, 72);
  face.lfWidth = 0;
  const kdr::win32::UniqueFont font(::CreateFontIndirectW(&face));
  // Matched to kDialogControls by position alone: the order must be the same, and the table may
  // not hold more controls than there are captions.
  static constexpr const wchar_t* kCaptions[] = {L"&OK", L"&Cancel", L"Set as &Default", L"&Help", L"&Templates:", L""};
  std::size_t i = 0;
  for (const auto& control : dialog::kDialogControls) {
    using dialog::win32::ToPixels;
    const auto window = dialog::win32::WindowOf(control.kind);
    const HWND made = ::CreateWindowExW(
        window.exStyle, window.windowClass, kCaptions[i++], WS_CHILD | WS_VISIBLE | window.style,
        ToPixels(control.place.left, dpi.x), ToPixels(control.place.top, dpi.y), ToPixels(control.place.width, dpi.x),
        ToPixels(control.place.height, dpi.y), dialog.get(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)),
        ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
  }
  ::SetWindowTextW(dialog.get(), L"New");
  const HWND tree = ::GetDlgItem(dialog.get(), kTreeId);
  // The tree does not own its normal image list, so the list is held here while the dialog shows.
  const auto images = dialog::win32::MakeTemplateImages(dialog::TreePictureSide(dpi.y));
  ::SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images.get()));
  const HTREEITEM root = Insert(tree, TVI_ROOT, L"Templates", 0);
  const HTREEITEM first = Fill(tree, root, library);
  // The drop highlight marks the item without moving the selection, and making it visible opens
  // the folders above it. A library without files skips both.
  if (first) {
    ::SendMessageW(tree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(first));
    ::SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(first));
  }
  // Centred over the host's window, the host disabled while it shows.
  RECT over{};
  ::GetWindowRect(host, &over);
  // With a host from 100 to 900 and a width of 400, the left edge is (100 + 900 - 400) / 2 = 300,
  // which leaves 200 on either side.
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  ::SetWindowPos(dialog.get(), nullptr, (over.left + over.right - width) / 2, (over.top + over.bottom - height) / 2,
                 width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  // Closer and watch must stand before the dialog is shown, or its first painting could pass
  // unseen and nothing would close it.
  const auto closer = MakeCloser();
  PaintWatch watch(::GetCurrentThreadId(), closer.get());
  ::SetWindowLongPtrW(closer.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&watch));
  // Here the dialog is already built and filled, while the component's stage of this name comes
  // before its activation starts. The two columns therefore do not compare; the painted ones do.
  Stage("activate");
  ::EnableWindow(host, FALSE);
  ::ShowWindow(dialog.get(), SW_SHOW);
  ::SetForegroundWindow(dialog.get());
  ::SendMessageW(dialog.get(), WM_NEXTDLGCTL,
                 reinterpret_cast<WPARAM>(::GetDlgItem(dialog.get(), static_cast<int>(Control::cmdOK))), TRUE);
  Stage("shown");
  MSG msg{};
  // GetMessageW gives 0 for WM_QUIT and -1 for an error, and both end the loop. Messages for
  // windows outside the dialog, such as the closer, are not taken by IsDialogMessageW and are
  // dispatched below.
  while (!g_Closed && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (::IsDialogMessageW(dialog.get(), &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  ::EnableWindow(host, TRUE);
  return watch.done == 0 ? 1 : 0;
}

// ---- The parent ---------------------------------------------------------------------------

struct ChildTimes {
  bool ok = false;
  std::map<std::string, double> since;  // stage -> seconds after the process was created
};

ChildTimes RunChild(const wchar_t* kind, const std::wstring& library) {
  ChildTimes times;
  // The child can only write to the pipe through an inherited handle. Both ends are made
  // inheritable, and the reading end is then taken out again.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return times;
  const kdr::win32::UniqueKernelHandle reader(readEnd);
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  std::wstring program(MAX_PATH, L'\0');
  program.resize(::GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
  // Run accepts this form only with exactly three arguments, so the library is quoted to keep a
  // path with blanks in one piece.
  std::wstring line = L"\"" + program + L"\" --open-child " + kind + L" \"" + library + L"\"";
  PROCESS_INFORMATION process{};
  // Taken just before the creation, so loading the program counts in every stage.
  const double start = Now();
  const BOOL started =
      ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  ::CloseHandle(writeEnd);  // the child's end: the reading ends when the child's does
  if (!started) return times;
  const kdr::win32::UniqueKernelHandle child(process.hProcess), thread(process.hThread);
  // The pipe is emptied before the wait: a child blocked on a full pipe would never end.
  std::string output;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(reader.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
  ::WaitForSingleObject(child.get(), 60000);
  // Stays a failure if the code cannot be read. A child still running after the 60 seconds gives
  // STILL_ACTIVE, which is not 0 either.
  DWORD code = 1;
  ::GetExitCodeProcess(child.get(), &code);
  std::istringstream lines(output);
  std::string word, stage;
  double at = 0;
  // With a start of 12.000, "stage painted 12.250" is kept as 0.250. The first line that does not
  // fit the pattern ends the reading.
  while (lines >> word >> stage >> at) {
    if (word == "stage") times.since[stage] = at - start;
  }
  times.ok = code == 0 && times.since.count("painted") != 0;
  return times;
}

}  // namespace

// Apartment and host window are made for both kinds, so both carry that cost between the main and
// host stages. An unknown kind returns 1.
int RunFirstOpenChild(const std::wstring& kind, const std::wstring& library) {
  Stage("main");
  test::win32::ComApartment apartment;
  const test::e2e::HostWindow host;
  int result = 1;
  if (kind == L"component") {
    result = OpenComponent(host.get(), library);
  } else if (kind == L"bare") {
    Stage("host");
    result = OpenBare(host.get(), library);
  }
  return result;
}

int RunFirstOpen(const std::wstring& library, int rounds) {
  test::win32::ComApartment apartment;
  // Registration and settings are made once here and must last through all rounds, as the children
  // make none of their own.
  test::e2e::RegisteredServers servers(test::e2e::BuildFolder() + L"\\kdrFileNew412.dll");
  test::e2e::ErrorLog log;
  const test::e2e::MachineSettings settings(kFirstOpenKeyName, library, L"", L"drw");
  std::vector<double> bare, component, ratios;
  std::map<std::string, std::vector<double>> stages[2];
  RunChild(L"component", library);  // Wine's own first start of the program's libraries, not the component's
  RunChild(L"bare", library);
  for (int round = 0; round < rounds; ++round) {
    // Alternated, each pair's own ratio taken: the machine drifts between rounds.
    const ChildTimes b = RunChild(L"bare", library);
    const ChildTimes c = RunChild(L"component", library);
    // A failed child drops the whole pair, so the three lists stay equally long and each ratio
    // comes from one round.
    if (!b.ok || !c.ok) {
      std::fprintf(stderr, "round %d: a child did not show its dialog\n", round + 1);
      continue;
    }
    bare.push_back(b.since.at("painted"));
    component.push_back(c.since.at("painted"));
    ratios.push_back(component.back() / bare.back());
    for (const auto& [stage, at] : b.since) stages[0][stage].push_back(at);
    for (const auto& [stage, at] : c.since) stages[1][stage].push_back(at);
  }
  // Also guards what follows: the best of an empty list would read past its end.
  if (ratios.empty()) return 1;
  const auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  std::printf(
      "first opening in a fresh process, %s, %zu rounds (ms after the process was created; middle of the "
      "rounds):\n",
      ToUtf8(library.substr(library.find_last_of(L'\\') + 1)).c_str(), ratios.size());
  // The map sorts stages by name, so the order of passing is set here. The names must match those
  // the children print.
  const char* order[] = {"main", "host", "created", "initialised", "activate", "shown", "painted"};
  std::printf("%-10s", "");
  for (const char* stage : order) std::printf(" %11s", stage);
  std::printf("\n");
  for (int side = 0; side < 2; ++side) {
    std::printf("%-10s", side == 0 ? "bare" : "component");
    for (const char* stage : order) {
      const auto it = stages[side].find(stage);
      // Some stages belong to one side: the bare program has no created or initialised, the
      // component no shown.
      if (it == stages[side].end()) {
        std::printf(" %11s", "-");
      } else {
        std::printf(" %11.1f", Median(it->second) * 1e3);
      }
    }
    std::printf("\n");
  }
  // The two ratios can differ. With bare 100, 120, 200 and component 150, 132, 220, best over best
  // is 132 / 100 = 1.32, while the rounds' own are 1.5, 1.1, 1.1 with 1.1 in the middle.
  std::printf(
      "painted: bare %.1f ms, component %.1f ms (best); component/bare %.3f (best over best), %.3f~ (middle of the "
      "rounds' own)\n",
      best(bare) * 1e3, best(component) * 1e3, best(component) / best(bare), Median(ratios));
  // Logged failures are shown but do not change the result, which depends only on a round having
  // succeeded.
  if (!log.Entries().empty()) std::fprintf(stderr, "the component reported failures:\n%s", log.Describe().c_str());
  return 0;
}

}  // namespace kdr::bench
