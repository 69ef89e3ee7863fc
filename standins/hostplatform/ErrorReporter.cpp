// The error-report service: every report becomes one line of a UTF-8 log
// file that a user and a test can read, and, when asked for, a message box.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Text.h"
#include "base/win32/Boundary.h"
#include "base/win32/Handle.h"
#include "base/win32/Object.h"
#include "base/win32/OsError.h"
#include "base/win32/Server.h"
#include "standins/hostplatform/Services.h"

#include <shlobj.h>

#include "HostPlatform.h"

namespace kdr::standins::hostplatform {
namespace {

using kdr::win32::AutomationError;
using kdr::win32::Boundary;
using kdr::win32::Dual;
using kdr::win32::Object;
using kdr::win32::Text;

constexpr wchar_t kSource[] = L"HostPlatform.ErrorReporter";
const AutomationError kReporterErrors{IID_IErrorReporter, kSource};
constexpr wchar_t kSettingsKey[] = L"Software\\Vorlane\\HostPlatform";
constexpr wchar_t kLogValue[] = L"ErrorLog";
constexpr wchar_t kDefaultLogName[] = L"HostPlatform-errors.log";

std::wstring WithoutTrailingSeparators(std::wstring path) {
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

std::wstring Environment(const wchar_t* name) {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return {};
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);
  }
}

std::wstring Expanded(const std::wstring& text) {
  const DWORD n = ::ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (n == 0) return text;
  std::wstring out(n, L'\0');
  const DWORD written = ::ExpandEnvironmentStringsW(text.c_str(), out.data(), n);
  if (written == 0 || written > n) return text;
  out.resize(written - 1);
  return out;
}

// HKCU\Software\Vorlane\HostPlatform "ErrorLog" (REG_SZ, or REG_EXPAND_SZ
// with its variables expanded), or "" when it is missing or empty.
std::wstring ConfiguredLogFile() {
  // The variables are expanded here, as RegGetValue expands only on request
  // of a type it is then no longer told.
  constexpr DWORD kFlags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  DWORD type = 0;
  DWORD size = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, kLogValue, kFlags, &type, nullptr, &size) != ERROR_SUCCESS ||
      size == 0) {
    return {};
  }
  std::vector<wchar_t> data(size / sizeof(wchar_t) + 1);
  size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  if (::RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, kLogValue, kFlags, &type, data.data(), &size) != ERROR_SUCCESS) {
    return {};
  }
  std::wstring value(data.data(), std::min<std::size_t>(size / sizeof(wchar_t), data.size()));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return type == REG_EXPAND_SZ ? Expanded(value) : value;
}

// The setting if there is one, else the file in the folder of %TEMP%.
std::wstring DefaultLogFile() {
  if (std::wstring configured = ConfiguredLogFile(); !configured.empty()) return configured;
  std::wstring folder = Environment(L"TEMP");
  if (folder.empty()) {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    folder.assign(temp, n <= MAX_PATH ? n : 0);
  }
  return WithoutTrailingSeparators(folder) + L"\\" + kDefaultLogName;
}

// One report, as ReportError was given it.
struct Report {
  std::wstring source;
  std::wstring description;
  std::wstring helpFile;
  long helpContext = 0;
  long number = 0;
  std::wstring location;
  long style = 0;
  long reserved = 0;
  bool modal = false;
};

// Tabs separate the fields and a line ends each report, so control
// characters inside a text become spaces.
std::wstring Field(const std::wstring& text) {
  std::wstring out = text;
  for (wchar_t& c : out) {
    if (c < L' ' || c == 0x7F) c = L' ';
  }
  return out;
}

// time, location, number, source, description, help file, help context,
// style, reserved, modal; tab-separated, CR LF at the end.
std::string LogLine(const Report& report) {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  char time[32] = {};
  std::snprintf(time, sizeof(time), "%04u-%02u-%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond, now.wMilliseconds);
  const std::wstring tab = L"\t";
  const std::wstring line = Field(report.location) + tab + std::to_wstring(report.number) + tab + Field(report.source) +
                            tab + Field(report.description) + tab + Field(report.helpFile) + tab +
                            std::to_wstring(report.helpContext) + tab + std::to_wstring(report.style) + tab +
                            std::to_wstring(report.reserved) + tab + (report.modal ? L"True" : L"False");
  return std::string(time) + "\t" + ToUtf8(line) + "\r\n";
}

void ThrowLastError() { kdr::win32::RaiseSystemError(::GetLastError()); }

// Appends in one write, so that reports of several processes never mix
// within a line. A missing folder is made first.
void Append(const std::wstring& file, const std::string& line) {
  const auto slash = file.find_last_of(L"\\/");
  if (slash != std::wstring::npos && slash > 0) {
    const std::wstring folder = file.substr(0, slash);
    if (::GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
      ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);  // when it fails, so does the open below
    }
  }
  kdr::win32::UniqueKernelHandle handle(::CreateFileW(file.c_str(), FILE_APPEND_DATA,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) ThrowLastError();
  DWORD written = 0;
  if (!::WriteFile(handle.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) ThrowLastError();
  if (written != line.size()) kdr::win32::RaiseSystemError(ERROR_WRITE_FAULT);
}

// Style is the box's flags (48: the exclamation icon); only its button, icon
// and default-button bits are taken. Modal makes the box task-modal.
void ShowBox(const Report& report) {
  std::wstring text = report.description.empty() ? L"(no description)" : report.description;
  text += L"\n\nNumber: " + std::to_wstring(report.number);
  if (!report.source.empty()) text += L"\nSource: " + report.source;
  if (!report.location.empty()) text += L"\nLocation: " + report.location;
  if (!report.helpFile.empty()) {
    text += L"\nHelp: " + report.helpFile + L", context " + std::to_wstring(report.helpContext);
  }
  const std::wstring caption = report.source.empty() ? std::wstring(L"HostPlatform") : report.source;
  UINT flags = static_cast<UINT>(report.style) & (MB_TYPEMASK | MB_ICONMASK | MB_DEFMASK);
  flags |= report.modal ? MB_TASKMODAL : MB_APPLMODAL;
  ::MessageBoxW(::GetActiveWindow(), text.c_str(), caption.c_str(), flags);
}

class ErrorReporter final : public Object<ErrorReporter, Dual<IErrorReporter>, ISupportErrorInfo> {
 public:
  ErrorReporter() : m_LogFile(DefaultLogFile()) {}

  void* Interface(REFIID iid) {
    if (iid == IID_IDispatch || iid == IID_IErrorReporter) return static_cast<IErrorReporter*>(this);
    if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
    return nullptr;
  }

  HRESULT STDMETHODCALLTYPE get_LogFile(BSTR* value) override {
    return Call([&] {
      if (value == nullptr) return E_POINTER;
      *value = kdr::win32::NewBstr(m_LogFile);
      return S_OK;
    });
  }
  // "" turns the log off: reports then only go to the message box.
  HRESULT STDMETHODCALLTYPE put_LogFile(BSTR value) override {
    return Call([&] {
      m_LogFile = Text(value);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_Interactive(VARIANT_BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = kdr::win32::ToVariantBool(m_Interactive);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Interactive(VARIANT_BOOL value) override {
    m_Interactive = value != VARIANT_FALSE;
    return S_OK;
  }

  // A missing by-reference argument counts as empty: a report is not lost
  // for it. A log that cannot be written fails the call, after the box.
  HRESULT STDMETHODCALLTYPE ReportError(BSTR source, BSTR description, BSTR* helpFile, LONG* helpContext, LONG* number,
                                        BSTR* location, LONG* style, LONG* reserved, VARIANT_BOOL* modal,
                                        LONG* result) override {
    if (result != nullptr) *result = 0;
    return Call([&] {
      Report report;
      report.source = Text(source);
      report.description = Text(description);
      report.helpFile = helpFile != nullptr ? Text(*helpFile) : L"";
      report.helpContext = helpContext != nullptr ? *helpContext : 0;
      report.number = number != nullptr ? *number : 0;
      report.location = location != nullptr ? Text(*location) : L"";
      report.style = style != nullptr ? *style : 0;
      report.reserved = reserved != nullptr ? *reserved : 0;
      report.modal = modal != nullptr && *modal != VARIANT_FALSE;
      HRESULT logged = S_OK;
      if (!m_LogFile.empty()) {
        logged = Boundary(kReporterErrors, [&] {
          Append(m_LogFile, LogLine(report));
          return S_OK;
        });
      }
      if (m_Interactive) ShowBox(report);
      return logged;
    });
  }

  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == IID_IErrorReporter ? S_OK : S_FALSE;
  }

 private:
  friend Object;
  ~ErrorReporter() = default;

  template <class Body>
  static HRESULT Call(Body&& body) noexcept {
    return Boundary(kReporterErrors, std::forward<Body>(body));
  }

  std::wstring m_LogFile;
  bool m_Interactive = false;
};

}  // namespace

HRESULT CreateErrorReporter(REFIID iid, void** object) noexcept {
  return kdr::win32::Create<ErrorReporter>(iid, object);
}

}  // namespace kdr::standins::hostplatform
