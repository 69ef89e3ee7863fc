// The host's side of the end-to-end tests.
#include "tests/win32/e2e/HostSide.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "base/ScopeGuard.h"
#include "base/Text.h"
#include "base/win32/Handle.h"
#include "settings/MRegistry.h"

#include <shlobj.h>

namespace kdr::test::e2e {

using kdr::win32::Bstr;
using kdr::win32::ThrowIfFailed;
using winsupport::Split;

namespace {

using winsupport::Key;

// Creates the key, and any missing parents, before storing the text; a null name sets the key's
// default value. The ASSERT macros need a void function and return from this helper only, so after
// a failure the caller still goes on to its next write.
void WriteText(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  Key key;
  ASSERT_EQ(::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr),
            ERROR_SUCCESS)
      << ToUtf8(path);
  // The registry counts bytes, and the terminating null belongs to the stored text: "ab" is
  // written as (2 + 1) * 2 = 6 bytes.
  ASSERT_EQ(::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

std::wstring ApplicationKey(const std::wstring& keyName) { return std::wstring(settings::kApplicationsKey) + keyName; }

constexpr wchar_t kPlatformSettingsKey[] = L"Software\\Vorlane\\HostPlatform";
constexpr wchar_t kErrorLogValue[] = L"ErrorLog";

// This process's log file (one for the process: see ErrorLog).
std::wstring ErrorLogFile() {
  // GetTempPathW ends the path with a backslash, so the file name can be appended directly.
  wchar_t base[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH + 1, base);
  return std::wstring(base) + L"kdr-e2e-errors-" + std::to_wstring(::GetCurrentProcessId()) + L".log";
}

// Text without leading digits gives 0, and negative numbers such as HRESULTs written in decimal
// keep their sign.
std::int32_t Number(const std::string& text) {
  return static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

// ---- Files ---------------------------------------------------------------------------

TemplateLibrary::TemplateLibrary(const TempFolder& temp)
    : primary(temp.Folder(L"Templates")),
      shared(temp.Folder(L"Shared")),
      linkedTarget(temp.Folder(L"Linked Target")),
      memoTarget(temp.File(L"Elsewhere\\Memo.kdr", std::string("KDR\0memo", 8))) {
  for (const wchar_t* name : {L"Templates\\a.kdr", L"Templates\\B.KDR", L"Templates\\c.txt", L"Templates\\Plan.drw",
                              L"Templates\\図面.kdr", L"Templates\\Sub\\d.kdr", L"Shared\\Deep\\Deeper\\s.kdr",
                              L"Shared\\報告書\\議事録.kdr", L"Linked Target\\l.kdr"}) {
    // The explicit length of 4 keeps the NUL after KDR, which a plain literal would lose. The
    // relative name that follows makes each of these files' contents different.
    temp.File(name, std::string("KDR\0", 4) + ToUtf8(name));
  }
  MakeShortcut(primary + L"\\Memo.kdr.lnk", memoTarget);
  MakeShortcut(primary + L"\\Linked.lnk", linkedTarget);
}

// ---- Registration ----------------------------------------------------------------------

RegisteredServer::RegisteredServer(std::wstring path)
    : m_Path(std::move(path)), m_Module(::LoadLibraryExW(m_Path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {
  // The altered search path makes the loader look for the DLL's own dependencies in the DLL's
  // folder. A failed load does not throw: m_Module stays null, and Call then answers E_HANDLE, so
  // registering is reported as a second failure.
  EXPECT_NE(m_Module.get(), nullptr) << "cannot load " << ToUtf8(m_Path);
  EXPECT_EQ(Call("QORRegisterServer", "DllRegisterServer"), S_OK) << "registering " << ToUtf8(m_Path);
}

// The body runs before the members are destroyed, so the module is still loaded while its
// unregister export is called.
RegisteredServer::~RegisteredServer() {
  EXPECT_EQ(Call("QORUnregisterServer", "DllUnregisterServer"), S_OK) << "unregistering " << ToUtf8(m_Path);
}

// Looks for the server's own export first and falls back to the standard one. E_HANDLE means that
// no module was loaded, E_NOTIMPL that it has neither export; any other result comes from the
// export itself.
HRESULT RegisteredServer::Call(const char* own, const char* standard) const {
  if (!m_Module) return E_HANDLE;
  using Entry = HRESULT(__stdcall*)();
  FARPROC proc = ::GetProcAddress(m_Module.get(), own);
  if (proc == nullptr) proc = ::GetProcAddress(m_Module.get(), standard);
  if (proc == nullptr) return E_NOTIMPL;
  return reinterpret_cast<Entry>(reinterpret_cast<void*>(proc))();
}

// Each server registers as it is constructed, in the order of the push_back calls. That makes four
// servers with kStandIns and two with kNone, which leaves out both .ocx files.
RegisteredServers::RegisteredServers(const std::wstring& componentPath, Controls controls) {
  const std::wstring build = BuildFolder();
  m_Servers.push_back(std::make_unique<RegisteredServer>(build + L"\\HostPlatform.dll"));
  if (controls == Controls::kStandIns) {
    for (const wchar_t* name : {L"TXQCmCtl.ocx", L"kdrDirWalk412.ocx"}) {
      m_Servers.push_back(std::make_unique<RegisteredServer>(build + L"\\" + name));
    }
  }
  m_Servers.push_back(std::make_unique<RegisteredServer>(componentPath));
}

// ---- Settings -----------------------------------------------------------------------------

MachineSettings::MachineSettings(std::wstring keyName, const std::wstring& templatePath, const std::wstring& helpFile,
                                 const std::wstring& extension)
    : m_KeyName(std::move(keyName)) {
  // Clears what a run that never reached its destructor may have left, including a last template
  // used, before the new values go in.
  Remove();
  const std::wstring key = ApplicationKey(m_KeyName);
  // The template path and the help file are the default values of their keys (null name), whereas
  // the extension is a named value of Setup.
  WriteText(HKEY_LOCAL_MACHINE, key + L"\\TemplatePath", nullptr, templatePath);
  WriteText(HKEY_LOCAL_MACHINE, key + L"\\Help\\HelpFile", nullptr, helpFile);
  WriteText(HKEY_LOCAL_MACHINE, key + L"\\Setup", L"ApplicationExtension", extension);
}

MachineSettings::~MachineSettings() { Remove(); }

// Everything under the application's key goes in both hives, so m_KeyName must name a key of its
// own. The results are ignored because a key that is not there is an ordinary case.
void MachineSettings::Remove() const {
  const std::wstring key = ApplicationKey(m_KeyName);
  for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    ::RegDeleteTreeW(root, key.c_str());
    ::RegDeleteKeyW(root, key.c_str());
  }
}

MachineSettings::Stored MachineSettings::LastTemplateUsed() const {
  Stored stored;
  Key key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, (ApplicationKey(m_KeyName) + L"\\LastTemplateUsed").c_str(), 0, KEY_READ,
                      key.put()) != ERROR_SUCCESS) {
    return stored;
  }
  // The first query fetches only the size, the second the data. present is set after both have
  // succeeded, so type means something only when present is true.
  DWORD size = 0;
  if (::RegQueryValueExW(key.get(), nullptr, nullptr, &stored.type, nullptr, &size) != ERROR_SUCCESS) return stored;
  std::vector<BYTE> data(size);
  if (::RegQueryValueExW(key.get(), nullptr, nullptr, &stored.type, data.data(), &size) != ERROR_SUCCESS) {
    return stored;
  }
  stored.present = true;
  // The size is in bytes: "a.kdr" with its null is 12 bytes, so 6 characters are copied and 5
  // remain once the null is dropped. A value stored without a null keeps all its characters, and
  // only one trailing null is removed. The type is not checked here; the caller has it in
  // stored.type.
  stored.text.assign(size / sizeof(wchar_t), L'\0');
  std::memcpy(stored.text.data(), data.data(), stored.text.size() * sizeof(wchar_t));
  if (!stored.text.empty() && stored.text.back() == L'\0') stored.text.pop_back();
  return stored;
}

// m_File must stay declared before m_Setting, which is initialised from its address. Deleting the
// file drops lines that an earlier ErrorLog of this process wrote, since they share one name.
ErrorLog::ErrorLog()
    : m_File(ErrorLogFile()), m_Setting(HKEY_CURRENT_USER, kPlatformSettingsKey, kErrorLogValue, &m_File) {
  ::DeleteFileW(m_File.c_str());
}

ErrorLog::~ErrorLog() { ::DeleteFileW(m_File.c_str()); }

std::vector<ErrorLog::Entry> ErrorLog::Entries() const {
  std::vector<Entry> entries;
  // The file is read afresh on each call, so entries written since the last call are included.
  for (const auto& line : Split(ReadBytes(m_File), "\r\n")) {
    if (line.empty()) continue;
    // time, location, number, source, description, help file, help context,
    // style, reserved, modal
    const auto f = Split(line, "\t");
    // A tab within one of the texts would also change the count. Such a line fails the test and is
    // skipped rather than read with its fields shifted.
    if (f.size() != 10) {
      ADD_FAILURE() << "not a line of the error log: " << line;
      continue;
    }
    // The time, f[0], is left out, so the entry starts with the location in f[1].
    entries.push_back(Entry{FromUtf8(f[1]), Number(f[2]), FromUtf8(f[3]), FromUtf8(f[4]), FromUtf8(f[5]), Number(f[6]),
                            Number(f[7]), Number(f[8]), FromUtf8(f[9])});
  }
  return entries;
}

std::vector<std::wstring> ErrorLog::Locations() const {
  std::vector<std::wstring> locations;
  for (const auto& e : Entries()) locations.push_back(e.location);
  return locations;
}

std::string ErrorLog::Describe() const {
  std::string text = "error log " + ToUtf8(m_File) + ":\n";
  // Goes through Entries, so a malformed line adds its own test failure here as well.
  for (const auto& e : Entries()) {
    text += "  " + ToUtf8(e.location) + " | " + std::to_string(e.number) + " | " + ToUtf8(e.source) + " | " +
            ToUtf8(e.description) + "\n";
  }
  return text;
}

// ---- The host ---------------------------------------------------------------------------

HostWindow::HostWindow()
    : m_Window(::CreateWindowExW(0, L"STATIC", L"End-to-end host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 640, 480,
                                 nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr)) {
  // STATIC is a system window class, so no class has to be registered first.
  EXPECT_NE(m_Window.get(), nullptr);
}

Host::Host(HWND mainWindow, const std::wstring& keyName, const std::wstring& primaryTemplatePath)
    : application(win32::Make<HostApplicationDouble>()), command(win32::Make<HostCommandDouble>()) {
  application->applicationKeyName = keyName;
  application->primaryTemplatePath = primaryTemplatePath;
  // Window handles have only 32 significant bits even in a 64-bit process, so the narrowing to
  // LONG loses nothing.
  application->hwnd = static_cast<LONG>(reinterpret_cast<std::intptr_t>(mainWindow));
  command->application = application;
  command->drivesControl = true;
  const HRESULT created = ::CoCreateInstance(CLSID_ApplicationProvider, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IApplicationProvider, provider.put_void());
  EXPECT_EQ(created, S_OK) << "the application provider";
  // The application's properties are filled in by now, so a client that gets it from the provider
  // finds them complete. Without a provider the failure is already recorded and the host stays
  // unregistered.
  if (provider) {
    EXPECT_EQ(provider->RegisterApplication(application.Get()), S_OK);
  }
}

// The driver is let go first, so a control that detaches as it goes does so while the application
// is still registered.
Host::~Host() {
  ReleaseDriver();
  if (provider) provider->RevokeApplication();
}

// The cast is unchecked: application->documents must hold a HostDocumentsDouble and must not be
// null.
HostDocumentsDouble& Host::documents() const {
  return *static_cast<HostDocumentsDouble*>(application->documents.Get());
}

HostFollowUpDouble& Host::followUp() const { return *static_cast<HostFollowUpDouble*>(application->followUp.Get()); }

bool Host::Finished() const {
  VARIANT_BOOL finished = VARIANT_FALSE;
  if (driver() == nullptr || FAILED(driver()->get_Finished(&finished))) return false;
  // VARIANT_TRUE is -1, not 1, so the value is compared with VARIANT_FALSE.
  return finished != VARIANT_FALSE;
}

// ---- The screen's DPI ----------------------------------------------------------------------

namespace {

// Wine reads the DPI from the user's desktop settings, this branch first:
// a volatile one, which goes with the session (so a test that dies leaves
// no setting behind).
constexpr wchar_t kVolatileDesktopKey[] = L"Software\\Wine\\Temporary System Parameters\\Control Panel\\Desktop";
constexpr wchar_t kDpiValue[] = L"LogPixels";
constexpr wchar_t kDpiTakenEvent[] = L"KDR_DPI_TAKEN_EVENT";  // the variable that names the event

}  // namespace

// Falls back to 96, the standard Windows DPI, when no screen device context is to be had.
int ScreenDpi() {
  const auto screen = kdr::win32::GetWindowDc(nullptr);
  return screen ? ::GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
}

// Sets the DPI, starts this program again with its output going to a file, waits for word that the
// setting was read, takes the setting back, then waits for the end and collects the output. An
// early return leaves exit code 1 and no output.
ChildRun RunAtDpi(int dpi, const std::wstring& filter) {
  ChildRun run;
  kdr::win32::UniqueKey desktop;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kVolatileDesktopKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr,
                        desktop.put(), nullptr) != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot open the volatile desktop settings";
    return run;
  }
  const DWORD value = static_cast<DWORD>(dpi);
  ::RegSetValueExW(desktop.get(), kDpiValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  // takeBack is called once the child has started and again by the guard, which covers the early
  // returns. The flag makes the second call do nothing. The guard must stay declared after
  // desktop, whose key it uses.
  bool taken = false;
  const auto takeBack = [&] {
    if (!taken) ::RegDeleteValueW(desktop.get(), kDpiValue);
    taken = true;
  };
  const ScopeGuard takeBackAtLast(takeBack);

  const std::wstring eventName = L"kdr-e2e-dpi-taken-" + std::to_wstring(::GetCurrentProcessId());
  // The event must exist before the child starts, because the child only opens it by name. It
  // stays set once signalled, so word given before the wait begins is not lost.
  const kdr::win32::UniqueKernelHandle told(::CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
  ::SetEnvironmentVariableW(kDpiTakenEvent, eventName.c_str());
  // The child inherits the variable through its environment. Clearing it afterwards keeps a later
  // TellDpiTaken in this process, or in another child, from acting on it.
  const ScopeGuard forget([] { ::SetEnvironmentVariableW(kDpiTakenEvent, nullptr); });

  wchar_t folder[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH + 1, folder);
  const std::wstring outputFile =
      std::wstring(folder) + L"kdr-e2e-dpi-" + std::to_wstring(::GetCurrentProcessId()) + L".txt";
  const ScopeGuard removeOutput([&] { ::DeleteFileW(outputFile.c_str()); });
  {
    // The child can write to the file only if the handle is inheritable and CreateProcessW is told
    // to pass handles on, so both flags are needed.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const kdr::win32::UniqueKernelHandle output(::CreateFileW(
        outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output) {
      ADD_FAILURE() << "cannot make " << ToUtf8(outputFile);
      return run;
    }
    wchar_t program[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    // CreateProcessW may write into the command line, so the string is not const. The quotes keep
    // a program path with spaces in one piece; the filter has none, so it must not contain spaces.
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --gtest_filter=" + filter;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &started)) {
      ADD_FAILURE() << "cannot start " << ToUtf8(commandLine);
      return run;
    }
    const kdr::win32::UniqueKernelHandle process(started.hProcess);
    const kdr::win32::UniqueKernelHandle thread(started.hThread);
    // Waiting for the process as well ends the wait early if the child exits without telling. The
    // setting is taken back in either case, and also when the 60 s run out.
    const HANDLE either[] = {told.get(), process.get()};
    ::WaitForMultipleObjects(2, either, FALSE, 60000);
    takeBack();
    // With the wait above, the child has up to 60 + 90 = 150 s. One that is ended here reports
    // exit code 1.
    if (::WaitForSingleObject(process.get(), 90000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the process at " << dpi << " DPI did not end: it is ended";
      ::TerminateProcess(process.get(), 1);
      ::WaitForSingleObject(process.get(), 10000);
    }
    ::GetExitCodeProcess(process.get(), &run.exitCode);
  }
  // The block above has closed this process's write handle by now, so it cannot stand in the way
  // of opening the file for reading.
  run.output = ReadBytes(outputFile);
  return run;
}

void TellDpiTaken() {
  wchar_t name[128] = {};
  // In an ordinary run the variable is not set and nothing happens, so a test may call this
  // however it was started.
  if (::GetEnvironmentVariableW(kDpiTakenEvent, name, 128) == 0) return;
  const kdr::win32::UniqueKernelHandle told(::OpenEventW(EVENT_MODIFY_STATE, FALSE, name));
  if (told) ::SetEvent(told.get());
}

// ---- The component ------------------------------------------------------------------------

ComPtr<_CFileNew> CreateFileNew() {
  // The thread must already be in a COM apartment. Failures are recorded, not thrown, so the
  // returned pointer can be null and callers must allow for that.
  CLSID clsid{};
  EXPECT_EQ(::CLSIDFromProgID(L"kdrFileNew412.CFileNew", &clsid), S_OK);
  ComPtr<_CFileNew> object;
  EXPECT_EQ(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__CFileNew, object.put_void()), S_OK);
  return object;
}

HRESULT CommandInitialize(_CFileNew& fileNew, IDispatch* command) {
  // The interface takes the command by reference, so it is given the address of a local copy of
  // the pointer.
  IDispatch* given = command;
  return fileNew.Command_Initialize(&given);
}

std::wstring HelpFileName(_CFileNew& fileNew) {
  Bstr name;
  EXPECT_EQ(fileNew.get_HelpFileName(name.put()), S_OK);
  return name.str();
}

}  // namespace kdr::test::e2e
