// The demo drawing application: window, menu, the host's side of the File
// New command (Initialize once the control attaches, Activate for each File >
// New, Terminate at exit) and the automatic run's transcript.
#include "demo/DemoApp.h"

#include <cstdio>

#include "base/Text.h"
#include "base/win32/Handle.h"
#include "demo/Capture.h"

namespace demo {

using kdr::Guarded;
using kdr::win32::Bstr;
using kdr::win32::SelectInto;
using kdr::win32::ThrowIfFailed;
using kdr::win32::UniqueFont;
using Brush = kdr::win32::UniqueGdi<HBRUSH>;

namespace {

constexpr wchar_t kWindowClass[] = L"VorlaneDemoDraw";
constexpr wchar_t kTitle[] = L"Vorlane Demo Draw";

// These ids travel in the low word of WM_COMMAND's wParam and in the accelerator's WORD field, so
// they must stay below 65536.
constexpr UINT kCommandNew = 40001;
constexpr UINT kCommandExit = 40002;
// Posted: the control attached (Initialize goes after the call that attached
// it has returned); the automatic run starts once the window is up.
constexpr UINT kControlAttachedMessage = WM_APP + 1;
constexpr UINT kAutoRunMessage = WM_APP + 2;

const wchar_t* YesNo(bool value) { return value ? L"True" : L"False"; }

// Either kind of slash ends the folder part, whichever comes last: "C:\Plans/a.dwt" gives "a.dwt".
// A path without one comes back whole, and a path ending in a slash gives an empty name.
std::wstring FileNameOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The popup belongs to the bar once appended, and the bar to the window it is created with, so
// neither is destroyed by hand. The Ctrl+N here is just label text; the accelerator table in Run
// makes the key work.
HMENU MakeMenu() {
  const HMENU file = ::CreatePopupMenu();
  ::AppendMenuW(file, MF_STRING, kCommandNew, L"&New...\tCtrl+N");
  ::AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(file, MF_STRING, kCommandExit, L"E&xit");
  const HMENU bar = ::CreateMenu();
  ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
  return bar;
}

// Takes the face of the system's message font and replaces its weight and height. Points become
// pixels by the context's vertical resolution: 9 points at 96 dots an inch is 9 * 96 / 72 = 12.
// The minus sign asks for that character height, without the internal leading a positive value
// would include.
UniqueFont GuiFont(int weight, int points, HDC dc) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  LOGFONTW face = metrics.lfMessageFont;
  face.lfWeight = weight;
  face.lfHeight = -::MulDiv(points, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
  return UniqueFont(::CreateFontIndirectW(&face));
}

Brush SolidBrush(COLORREF colour) { return Brush(::CreateSolidBrush(colour)); }

// Leaves font selected: the caller's selection of the canvas puts back what was there.
void Text(HDC dc, HFONT font, COLORREF colour, RECT box, const std::wstring& text, UINT format = 0) {
  ::SelectObject(dc, font);
  ::SetTextColor(dc, colour);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
              format | DT_NOPREFIX | DT_SINGLELINE | DT_END_ELLIPSIS | DT_VCENTER);
}

// A small sheet with a plan on it: what a new drawing looks like here.
void Sheet(HDC dc, int x, int y, int width, int height) {
  const Brush paper = SolidBrush(RGB(255, 255, 255));
  const Brush edge = SolidBrush(RGB(150, 160, 175));
  RECT page{x, y, x + width, y + height};
  ::FillRect(dc, &page, paper.get());
  ::FrameRect(dc, &page, edge.get());
  const kdr::win32::UniqueGdi<HPEN> pen(::CreatePen(PS_SOLID, 1, RGB(70, 110, 170)));
  // Declared after the pen, so it goes first and the pen is out of the context before it is
  // deleted.
  const auto penSelected = SelectInto(dc, pen.get());
  // Rectangle fills its inside with the current brush; the null brush leaves the paper showing.
  // For the 30 by 38 sheet that Paint asks for, the plan's box runs from (5, 7) to (25, 22), its
  // dividing wall is at 15 and the line beneath it at 28.
  const auto brushSelected = SelectInto(dc, ::GetStockObject(NULL_BRUSH));
  ::Rectangle(dc, x + width / 6, y + height / 5, x + width * 5 / 6, y + height * 3 / 5);
  ::MoveToEx(dc, x + width / 2, y + height / 5, nullptr);
  ::LineTo(dc, x + width / 2, y + height * 3 / 5);
  ::MoveToEx(dc, x + width / 6, y + height * 3 / 4, nullptr);
  ::LineTo(dc, x + width * 5 / 6, y + height * 3 / 4);
}

}  // namespace

// The model is shared: StartCommand hands the same one to the application and command objects, and
// this class reads the results of their calls from it.
DemoApp::DemoApp(DemoOptions options) : m_Options(std::move(options)), m_Model(std::make_shared<HostModel>()) {}

// After a normal close the command is already stopped and this does nothing; it matters when Run
// ends without WM_CLOSE having been handled.
DemoApp::~DemoApp() { StopCommand(); }

// Returns 1 if the window class or the window cannot be made, otherwise the exit code, which
// FinishAutoRun sets in an automatic run. The window has to exist before StartCommand, which puts
// its handle into the model.
int DemoApp::Run(HINSTANCE instance, int show) {
  WNDCLASSEXW type{};
  type.cbSize = sizeof(type);
  type.lpfnWndProc = &DemoApp::WindowProc;
  type.hInstance = instance;
  type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  type.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
  type.hbrBackground = nullptr;  // painted whole
  type.lpszClassName = kWindowClass;
  if (!::RegisterClassExW(&type)) return 1;

  // The last argument, this, comes back in WM_NCCREATE, where WindowProc ties the object to the
  // window.
  m_Window = ::CreateWindowExW(0, kWindowClass, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 760, 520,
                               nullptr, MakeMenu(), instance, this);
  if (!m_Window) return 1;
  ::ShowWindow(m_Window, show);
  ::UpdateWindow(m_Window);

  StartCommand();
  // Posted, not called, so that the run starts from the message loop below.
  if (m_Options.automatic) ::PostMessageW(m_Window, kAutoRunMessage, 0, 0);

  ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'N', static_cast<WORD>(kCommandNew)}};
  const kdr::win32::UniqueAccelerators accelerators(::CreateAcceleratorTableW(keys, 1));
  MSG msg{};
  // GetMessageW gives 0 for WM_QUIT and -1 for an error; comparing with > 0 ends the loop on both.
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // A translated key has already been sent as WM_COMMAND, so it must not be dispatched a second
    // time.
    if (accelerators && ::TranslateAcceleratorW(m_Window, accelerators.get(), &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return m_ExitCode;
}

// ---- The command -------------------------------------------------------------------

void DemoApp::StartCommand() {
  // The model is filled in, callbacks included, before the component is created: the control is
  // expected to attach during Command_Initialize, and that reaches this object through
  // controlAttached.
  m_Model->applicationKeyName = kApplicationKeyName;
  m_Model->primaryTemplatePath = m_Options.primaryTemplatePath;
  m_Model->mainWindow = m_Window;
  // Both callbacks hold a bare this, which is why StopCommand clears them: the model is shared and
  // may outlast this object.
  m_Model->changed = [this] {
    if (m_Window) ::InvalidateRect(m_Window, nullptr, FALSE);
  };
  m_Model->controlAttached = [this](IzuCommandDriver* control) { OnControlAttached(control); };

  Guarded(m_Log, L"The host's objects", [&] {
    m_Application = Make<HostApplication>(m_Model);
    const auto command = Make<HostCommand>(m_Model, m_Application);
    ThrowIfFailed(command.As(&m_Command));
  });
  if (!m_Command) return;

  // The platform learns which application is current; nothing is registered
  // anywhere by the host itself.
  Guarded(m_Log, L"HostPlatform.ApplicationProvider", [&] {
    ThrowIfFailed(::CoCreateInstance(CLSID_ApplicationProvider, nullptr, CLSCTX_ALL, IID_IApplicationProvider,
                                     m_Provider.put_void()));
    ThrowIfFailed(m_Provider->RegisterApplication(m_Application.Get()));
    // Reached after a successful registration, so that StopCommand revokes nothing that was not
    // registered.
    m_Registered = true;
  });

  Guarded(m_Log, L"kdrFileNew412.CFileNew", [&] {
    CLSID type{};
    ThrowIfFailed(::CLSIDFromProgID(L"kdrFileNew412.CFileNew", &type));
    ThrowIfFailed(::CoCreateInstance(type, nullptr, CLSCTX_INPROC_SERVER, IID__CFileNew, m_Component.put_void()));
    // In and out: the component may hand back another object, which is ours to release.
    ComPtr<IDispatch> command = m_Command;
    ThrowIfFailed(m_Component->Command_Initialize(command.InOut()));
  });
  // Checked straight after Command_Initialize, as the attaching has to happen within that call.
  if (m_Component && !m_Control) m_Log.Add(L"The command control did not attach itself to the host's command");
}

// May also bring null, when the control detaches; then the pointer is just cleared. Initialize is
// posted at most while it is still owed, because this runs inside the component's own call.
void DemoApp::OnControlAttached(IzuCommandDriver* control) {
  m_Control = control;
  if (m_Control && !m_Initialized && m_Window) ::PostMessageW(m_Window, kControlAttachedMessage, 0, 0);
}

// Reached from the posted message, from FileNew and from AutoRun, whichever is first. The flag is
// set before the call, so a nested arrival cannot raise Initialize twice, and a failed one is not
// tried again. With no control the flag stays clear, leaving a later attach its chance.
void DemoApp::RaiseInitialize() {
  if (m_Initialized || !m_Control) return;
  m_Initialized = true;
  const ComPtr<IzuCommandDriver> control = m_Control;
  Guarded(m_Log, L"Initialize", [&] { ThrowIfFailed(control->RaiseInitialize()); });
}

void DemoApp::FileNew() {
  // The dialog handles messages while RaiseActivate is still running, so a second File New could
  // arrive inside the first; it is dropped.
  if (m_Activating || m_Stopped) return;
  RaiseInitialize();  // should the attach message still be on its way
  if (!m_Control) {
    m_Log.Add(L"File New: the command control is not there (is TXQCmCtl.ocx registered?)");
    ::InvalidateRect(m_Window, nullptr, FALSE);
    return;
  }
  m_Activating = true;
  m_Model->dialogDismissed = false;
  // The list of Add calls grows over the whole session. Remembering its length picks out this
  // activation's own: with 2 entries before and 3 after, just the entry at index 2 is copied.
  const std::size_t before = m_Model->addCalls.size();
  // Kept for the call: the control may detach itself while the dialog is up.
  const ComPtr<IzuCommandDriver> control = m_Control;
  Guarded(m_Log, L"Activate", [&] { ThrowIfFailed(control->RaiseActivate()); });

  Activation done;
  done.added.assign(m_Model->addCalls.begin() + static_cast<std::ptrdiff_t>(before), m_Model->addCalls.end());
  done.dialogDismissed = m_Model->dialogDismissed;
  // If the property cannot be read, done.finished keeps no value and is shown as "(unknown)",
  // which is different from False.
  Guarded(m_Log, L"Finished", [&] {
    VARIANT_BOOL finished = VARIANT_FALSE;
    ThrowIfFailed(control->get_Finished(&finished));
    done.finished = finished != VARIANT_FALSE;
  });
  m_Last = std::move(done);
  m_Activating = false;
  ::InvalidateRect(m_Window, nullptr, FALSE);
}

// Runs once, from WM_CLOSE or the destructor. Terminate is raised only if Initialize was, and
// through a local reference, since the control may detach and clear m_Control during the call.
void DemoApp::StopCommand() {
  if (m_Stopped) return;
  m_Stopped = true;
  if (m_Initialized && m_Control) {
    const ComPtr<IzuCommandDriver> control = m_Control;
    Guarded(m_Log, L"Terminate", [&] { ThrowIfFailed(control->RaiseTerminate()); });
  }
  // The control holds the host's command and the command's site the
  // control: the host lets go first, then the component goes.
  m_Control.Reset();
  m_Component.Reset();
  m_Command.Reset();
  if (m_Provider && m_Registered)
    Guarded(m_Log, L"RevokeApplication", [&] { ThrowIfFailed(m_Provider->RevokeApplication()); });
  m_Provider.Reset();
  m_Application.Reset();
  m_Model->changed = nullptr;
  m_Model->controlAttached = nullptr;
}

// ---- The automatic run -----------------------------------------------------------

void DemoApp::AutoRun() {
  RaiseInitialize();
  // Must be set before FileNew, because the WM_TIMER case tests it, and it is kept afterwards for
  // FinishAutoRun to read.
  m_Pilot = std::make_unique<AutoPilot>(m_Window, AutoOptions{m_Options.screenshot, m_Options.choose});
  if (m_Control) {
    // FileNew does not return until the dialog is gone. Meanwhile the timer's messages reach this
    // window through the dialog's message handling, and Step works the dialog from there.
    m_Pilot->Start();
    FileNew();
    m_Pilot->Stop();
  }
  if (!m_Options.windowScreenshot.empty()) {
    // What the host shows once the command is done: the new document.
    ::RedrawWindow(m_Window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (Guarded(m_Log, L"window screenshot " + m_Options.windowScreenshot,
                [&] { SaveWindowPicture(m_Window, m_Options.windowScreenshot); })) {
      m_WindowPictureSaved = true;
    }
  }
  // Before the WM_CLOSE is posted: WM_DESTROY passes on the exit code that is set here.
  FinishAutoRun();
  ::PostMessageW(m_Window, WM_CLOSE, 0, 0);
}

void DemoApp::FinishAutoRun() {
  std::vector<std::wstring> lines;
  // With four-digit ids the line takes 46 characters; even two eight-digit ones make 54, which
  // fits with the ending null.
  wchar_t locale[64] = {};
  std::swprintf(locale, 64, L"locale: user 0x%04X, interface language 0x%04X",
                static_cast<unsigned>(::GetUserDefaultLCID()), static_cast<unsigned>(::GetUserDefaultUILanguage()));
  lines.emplace_back(L"Vorlane Demo Draw, automatic File New");
  lines.emplace_back(locale);
  lines.push_back(L"primary template folder: " + m_Options.primaryTemplatePath);
  if (m_Pilot) lines.insert(lines.end(), m_Pilot->Seen().begin(), m_Pilot->Seen().end());
  if (m_WindowPictureSaved) lines.push_back(L"window screenshot: " + m_Options.windowScreenshot);

  // A copy, so that the pilot's problems and those found below count towards the result without
  // entering the host's log.
  std::vector<std::wstring> problems = m_Log.Lines();
  if (m_Pilot) problems.insert(problems.end(), m_Pilot->Problems().begin(), m_Pilot->Problems().end());
  if (m_Last) {
    for (const auto& path : m_Last->added) lines.push_back(L"Documents.Add: " + path);
    // An activation that added no document fails the run. DialogDismissed, Finished and the
    // FollowUp count are reported but do not change the result.
    if (m_Last->added.empty()) problems.emplace_back(L"Documents.Add was never called");
    lines.push_back(std::wstring(L"DialogDismissed: ") + YesNo(m_Last->dialogDismissed));
    lines.push_back(std::wstring(L"Finished: ") + (m_Last->finished ? YesNo(*m_Last->finished) : L"(unknown)"));
    lines.push_back(L"FollowUp calls: " + std::to_wstring(m_Model->followUps));
  } else {
    problems.emplace_back(L"File New was never activated");
  }
  for (const auto& problem : problems) lines.push_back(L"problem: " + problem);
  lines.emplace_back(problems.empty() ? L"result: ok" : L"result: FAILED");
  m_ExitCode = problems.empty() ? 0 : 1;
  WriteTranscript(m_Options.transcript, lines);
}

// ---- The window ----------------------------------------------------------------------

LRESULT CALLBACK DemoApp::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* app = static_cast<DemoApp*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    // CreateWindowExW has not returned yet, and OnMessage already needs the handle for the
    // messages sent during creation.
    app->m_Window = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(app));
  }
  auto* app = reinterpret_cast<DemoApp*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object yet.
  if (!app) return ::DefWindowProcW(window, message, wParam, lParam);
  return app->OnMessage(message, wParam, lParam);
}

LRESULT DemoApp::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kCommandNew) FileNew();
      if (LOWORD(wParam) == kCommandExit) ::PostMessageW(m_Window, WM_CLOSE, 0, 0);
      return 0;
    case kControlAttachedMessage:
      RaiseInitialize();
      return 0;
    case kAutoRunMessage:
      AutoRun();
      return 0;
    case WM_TIMER:
      if (wParam == AutoPilot::kTimerId && m_Pilot) {
        m_Pilot->Step();
        if (m_Pilot->Overdue()) {
          // The dialog never let go: say so, and end without waiting for it.
          m_Pilot->AddProblem(L"the run took longer than its limit; ended");
          // Writes the transcript from here because AutoRun is still waiting inside FileNew and
          // will not get to its own call. Exit code 2 tells this ending from an ordinary failure's
          // 1.
          FinishAutoRun();
          ::ExitProcess(2);
        }
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      const HDC dc = ::BeginPaint(m_Window, &paint);
      Paint(dc);
      ::EndPaint(m_Window, &paint);
      return 0;
    }
    case WM_CLOSE:
      if (m_Activating) return 0;  // the dialog is up: it ends first
      // Before DestroyWindow, so that Terminate is raised while the window named in the model
      // still exists.
      StopCommand();
      ::DestroyWindow(m_Window);
      return 0;
    case WM_DESTROY:
      // The model's changed callback and OnControlAttached test this handle, and leave the window
      // alone once it is null.
      m_Window = nullptr;
      ::PostQuitMessage(m_ExitCode);
      return 0;
    default:
      return ::DefWindowProcW(m_Window, message, wParam, lParam);
  }
}

void DemoApp::Paint(HDC target) {
  RECT client{};
  ::GetClientRect(m_Window, &client);
  // Drawn off screen, then copied: no flicker when documents arrive.
  const kdr::win32::UniqueMemoryDc canvasDc(::CreateCompatibleDC(target));
  const HDC dc = canvasDc.get();
  // Made compatible with the target, not with dc: a new memory context holds a one-pixel
  // monochrome bitmap, and a canvas matching that would have no colours.
  const kdr::win32::UniqueBitmap canvas(::CreateCompatibleBitmap(target, client.right, client.bottom));
  const auto canvasSelected = SelectInto(dc, canvas.get());
  ::SetBkMode(dc, TRANSPARENT);

  const Brush desk = SolidBrush(RGB(228, 232, 238));
  ::FillRect(dc, &client, desk.get());
  const UniqueFont heading = GuiFont(FW_BOLD, 11, dc);
  const UniqueFont body = GuiFont(FW_NORMAL, 9, dc);
  const UniqueFont bold = GuiFont(FW_BOLD, 9, dc);
  // Selected after the fonts are made, so that it puts the context's own font
  // back before they go.
  const auto fontSelected = SelectInto(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  const int margin = 16;
  // Room for four lines at most, three about the last File New and one problem: 8 above them and 4
  // * 18 = 72 make 80 of the 86.
  const int statusHeight = 86;

  Text(dc, heading.get(), RGB(30, 40, 60), {margin, 8, client.right - margin, 36},
       L"Open documents (" + std::to_wstring(m_Model->documents.size()) + L")");

  int y = 44;
  if (m_Model->documents.empty()) {
    Text(dc, body.get(), RGB(100, 110, 125), {margin, y, client.right - margin, y + 24},
         L"None yet. File > New... starts a drawing from a template.");
  }
  for (const auto& document : m_Model->documents) {
    // Rows stop above the status panel. In a client area 460 high the limit is 374, so rows start
    // at 44, 92 and so on to 284, six in all; further documents are counted in the heading but not
    // drawn.
    if (y + 44 > client.bottom - statusHeight) break;
    Sheet(dc, margin, y, 30, 38);
    Text(dc, bold.get(), RGB(30, 40, 60), {margin + 42, y, client.right - margin, y + 19},
         document.name + L"  \x2014  " + FileNameOf(document.templatePath));
    Text(dc, body.get(), RGB(90, 100, 115), {margin + 42, y + 19, client.right - margin, y + 38},
         L"from " + document.templatePath, DT_PATH_ELLIPSIS);
    y += 48;
  }

  // The status panel: what the last File New did, and any problem.
  RECT panel{0, client.bottom - statusHeight, client.right, client.bottom};
  const Brush panelBrush = SolidBrush(RGB(245, 246, 248));
  ::FillRect(dc, &panel, panelBrush.get());
  int line = panel.top + 8;
  // Draws one line and moves down 18, so the order of the calls is the order on screen.
  auto status = [&](HFONT font, COLORREF colour, const std::wstring& text) {
    Text(dc, font, colour, {margin, line, client.right - margin, line + 18}, text, DT_PATH_ELLIPSIS);
    line += 18;
  };
  if (m_Last) {
    std::wstring added;
    for (const auto& path : m_Last->added) added += (added.empty() ? L"" : L", ") + path;
    status(bold.get(), RGB(30, 40, 60), L"Last File New:");
    status(body.get(), RGB(30, 40, 60), L"Documents.Add: " + (added.empty() ? L"(not called)" : added));
    status(body.get(), RGB(30, 40, 60),
           std::wstring(L"DialogDismissed = ") + YesNo(m_Last->dialogDismissed) + L",  Finished = " +
               (m_Last->finished ? YesNo(*m_Last->finished) : L"(unknown)"));
  } else {
    status(body.get(), RGB(90, 100, 115), L"File New has not run yet.");
  }
  // Just the latest problem fits here; the transcript lists them all.
  if (!m_Log.Empty()) status(body.get(), RGB(170, 30, 30), m_Log.Lines().back());

  ::BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
}

// ---- The transcript --------------------------------------------------------------------

void WriteTranscript(const std::wstring& path, const std::vector<std::wstring>& lines) {
  // Built once as UTF-8, so the file and the standard output get the same bytes. An empty path, or
  // a file that cannot be opened, still leaves the copy on standard output.
  std::string text;
  for (const auto& line : lines) text += kdr::ToUtf8(line) + "\n";
  if (!path.empty()) {
    if (const kdr::win32::UniqueCrtFile file(::_wfopen(path.c_str(), L"wb")); file) {
      std::fwrite(text.data(), 1, text.size(), file.get());
    }
  }
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // A windowed program started without redirection may have no standard output, and the handle is
  // then null.
  if (out && out != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    ::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

}  // namespace demo
