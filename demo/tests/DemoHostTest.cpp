// The demo host's own pieces under Wine: its objects reached late-bound as the
// component reaches them, its window pictures and shortcut files, and the
// problem lines of its transcript.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/Text.h"
#include "base/win32/Dispatch.h"
#include "base/win32/Handle.h"
#include "base/win32/Object.h"
#include "demo/Capture.h"
#include "demo/HostLog.h"
#include "demo/DemoHostObjects.h"

#include <shlobj.h>

namespace demo {
namespace {

using kdr::win32::AsLong;
using kdr::win32::AsObject;
using kdr::win32::AsText;
using kdr::win32::Bstr;
using kdr::win32::CallMethod;
using kdr::win32::GetProperty;
using kdr::win32::IdOfName;
using kdr::win32::PutProperty;
using kdr::win32::Require;
using kdr::win32::Variant;

using Apartment = kdr::win32::ComApartment;
using kdr::win32::OmittedVariant;
using kdr::win32::TextVariant;

bool SameObject(IUnknown* a, IUnknown* b) {
  ComPtr<IUnknown> left;
  ComPtr<IUnknown> right;
  return a && b && SUCCEEDED(a->QueryInterface(IID_IUnknown, left.put_void())) &&
         SUCCEEDED(b->QueryInterface(IID_IUnknown, right.put_void())) && left.Get() == right.Get();
}

// The process id keeps test runs at the same time from using each other's files. The system's
// temporary folder already ends with a backslash.
std::wstring TempPath(const std::wstring& name) {
  wchar_t folder[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH + 1, folder);
  return std::wstring(folder) + L"kdr_demo_" + std::to_wstring(::GetCurrentProcessId()) + L"_" + name;
}

// A file that cannot be opened gives an empty vector, which the caller has to catch by checking
// the size.
std::vector<unsigned char> ReadAll(const std::wstring& path) {
  std::vector<unsigned char> bytes;
  if (const kdr::win32::UniqueCrtFile file(::_wfopen(path.c_str(), L"rb")); file) {
    unsigned char buffer[4096];
    // The last block is usually shorter than the buffer, so just the n bytes read are appended;
    // 5000 bytes arrive as 4096 and 904.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
  }
  return bytes;
}

// A command control as far as the host's command site sees it: its
// IDispatch is the executable's second type library's, its members do
// nothing.
class ControlStandIn final : public kdr::win32::Object<ControlStandIn, kdr::win32::Dual<IzuCommandDriver, 2>> {
 public:
  // Both interfaces are answered with the same base pointer, since the dual interface derives from
  // IDispatch.
  void* Interface(REFIID iid) {
    return iid == IID_IDispatch || iid == IID_IzuCommandDriver ? static_cast<IzuCommandDriver*>(this) : nullptr;
  }
  // The site merely hands the control's pointer on, so these members need no behaviour.
  HRESULT STDMETHODCALLTYPE RaiseInitialize() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RaiseActivate() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RaiseDeactivate() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RaiseTerminate() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Finished(VARIANT_BOOL*) override { return E_NOTIMPL; }

 private:
  // The destructor is private, so the object cannot be put on the stack or deleted directly; the
  // base, as a friend, ends it.
  friend Object;
  ~ControlStandIn() = default;
};

// ---- The host's objects, late-bound ---------------------------------------------------

class DemoHostObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(m_Apartment.status()));
    model->applicationKeyName = L"Vorlane.DemoDraw";
    // Characters outside ASCII, so that a path squeezed through a code page on its way would show.
    model->primaryTemplatePath = L"Z:\\samples\\テンプレート";
    // An invented handle: it is compared as a number and does not name a real window.
    model->mainWindow = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x00012345));
    // Both callbacks capture the fixture, so the model must not call them after the test has
    // ended.
    model->changed = [this] { ++changes; };
    model->controlAttached = [this](IzuCommandDriver* control) { attached.push_back(control); };
    application = Make<HostApplication>(model);
    ASSERT_TRUE(SUCCEEDED(application.As(&applicationDispatch)));
  }

  // Reads an object property by its member id, as a late-bound caller does; the result keeps the
  // object after the Variant is gone.
  ComPtr<IDispatch> ObjectAt(DISPID id) {
    Variant value;
    GetProperty(applicationDispatch.Get(), id, value.get());
    return AsObject(*value);
  }

  // Declared first and so destroyed last: the interface pointers below must be released while COM
  // is still running.
  Apartment m_Apartment;
  std::shared_ptr<HostModel> model = std::make_shared<HostModel>();
  int changes = 0;
  std::vector<IzuCommandDriver*> attached;
  ComPtr<IHostApplication> application;
  ComPtr<IDispatch> applicationDispatch;
};

// The ids written as numbers in these tests are part of the contract. Renumbering a member in the
// type library breaks them even if all the code still compiles.
TEST_F(DemoHostObjects, ApplicationAnswersTheComponentsReadsByMemberIdAndHwndByName) {
  struct Case {
    DISPID id;
    std::wstring expected;
  };
  // 104 reads the application key name and 117 the primary template path, both set in SetUp.
  for (const Case& c : {Case{104, L"Vorlane.DemoDraw"}, Case{117, L"Z:\\samples\\テンプレート"}}) {
    Variant value;
    GetProperty(applicationDispatch.Get(), c.id, value.get());
    EXPECT_EQ(AsText(*value), c.expected) << "member " << c.id;
  }
  Variant window;
  // The name is first turned into an id through GetIDsOfNames and then read through Invoke, so
  // both halves of late binding are used.
  GetProperty(applicationDispatch.Get(), IdOfName(applicationDispatch.Get(), L"hwnd"), window.get());
  EXPECT_EQ(AsLong(*window), 0x00012345);
}

TEST_F(DemoHostObjects, DialogDismissedIsKeptAsTheComponentPutsIt) {
  PutProperty(applicationDispatch.Get(), 30, kdr::win32::BoolVariant(true));
  EXPECT_TRUE(model->dialogDismissed);
  // At least one notification is asked for, not exactly one, so further redraws would not fail the
  // test.
  EXPECT_GE(changes, 1) << "the window is not told";
  Variant value;
  GetProperty(applicationDispatch.Get(), 30, value.get());
  // The type must be settled before boolVal is read, because a VARIANT's values share one union.
  ASSERT_EQ((*value).vt, VT_BOOL);
  EXPECT_EQ((*value).boolVal, VARIANT_TRUE);
}

TEST_F(DemoHostObjects, DocumentsAddWithTheOptionsOmittedRecordsEachTemplateWholeAndReturnsADocument) {
  const auto documents = Require<IHostDocuments>(ObjectAt(43).Get(), IID_IHostDocuments);
  const std::vector<std::wstring> paths = {L"Z:\\samples\\Shared\\図面.kdr", L"Z:\\samples\\Templates\\Blank.kdr"};
  for (const auto& path : paths) {
    Bstr text(path);
    Variant document;
    CallMethod(documents.Get(), 4, {TextVariant(text.get()), OmittedVariant()}, document.get());
    ASSERT_EQ((*document).vt, VT_DISPATCH);
    ComPtr<IHostDocument> made;
    EXPECT_TRUE(SUCCEEDED((*document).pdispVal->QueryInterface(IID_IHostDocument, made.put_void())));
  }
  EXPECT_EQ(model->addCalls, paths);
  ASSERT_EQ(model->documents.size(), 2u);
  EXPECT_EQ(model->documents[0].name, L"Drawing1");
  EXPECT_EQ(model->documents[1].name, L"Drawing2");
  EXPECT_EQ(model->documents[1].templatePath, paths[1]);
}

TEST_F(DemoHostObjects, FollowUpIsCounted) {
  const auto followUp = Require<IHostFollowUp>(ObjectAt(40).Get(), IID_IHostFollowUp);
  // Called twice, so that a mere flag would not pass for a count.
  CallMethod(followUp.Get(), 32, {});
  CallMethod(followUp.Get(), 32, {});
  EXPECT_EQ(model->followUps, 2);
}

TEST_F(DemoHostObjects, AMemberTheContractLacksFails) {
  Variant value;
  // 999 is no member id of the application, so Invoke returns an error, which GetProperty has to
  // raise as a Failure instead of leaving an empty value.
  EXPECT_THROW(GetProperty(applicationDispatch.Get(), 999, value.get()), kdr::Failure);
}

TEST_F(DemoHostObjects, CommandHandsOutItsApplicationAndPassesOnTheControlThatAttaches) {
  const auto command = Make<HostCommand>(model, application);
  ComPtr<IDispatch> dispatch;
  ASSERT_TRUE(SUCCEEDED(command.As(&dispatch)));
  Variant value;
  GetProperty(dispatch.Get(), IdOfName(dispatch.Get(), L"QORApplication"), value.get());
  EXPECT_TRUE(SameObject(AsObject(*value).Get(), application.Get()));

  ComPtr<IHostCommandSite> site;
  // This query goes through HostCommand::OtherInterface, as the site is not the command's dual
  // interface.
  ASSERT_TRUE(SUCCEEDED(dispatch.As(&site)));
  // The two pointers belong to different bases of HostCommand and differ in value, so the
  // comparison has to go through IUnknown.
  EXPECT_TRUE(SameObject(site.Get(), dispatch.Get())) << "one object, one identity";
  const auto control = Make<ControlStandIn>();
  EXPECT_EQ(site->AttachControl(control.Get()), S_OK);
  // Null reports a detachment; it must reach the callback like a control does and not be refused.
  EXPECT_EQ(site->AttachControl(nullptr), S_OK);
  EXPECT_EQ(attached, (std::vector<IzuCommandDriver*>{control.Get(), nullptr}));
}

// ---- Pictures and shortcuts -------------------------------------------------------------

LRESULT CALLBACK PlainWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The default procedure erases the background with the class brush, which is what fills the
  // window with the test colour.
  return ::DefWindowProcW(window, message, wParam, lParam);
}

TEST(DemoCapture, AWindowPictureIsA24BitBmpOfTheWholeWindowAsPainted) {
  // Three different channel values, so that swapped red and blue would be noticed.
  const COLORREF colour = RGB(200, 30, 40);
  const kdr::win32::UniqueGdi<HBRUSH> brush(::CreateSolidBrush(colour));
  WNDCLASSW type{};
  type.lpfnWndProc = &PlainWindow;
  type.hInstance = ::GetModuleHandleW(nullptr);
  type.hbrBackground = brush.get();
  type.lpszClassName = L"DemoCaptureTest";
  ::RegisterClassW(&type);
  const std::wstring path = TempPath(L"picture.bmp");
  {
    // A popup without border or caption is all client area, so the picture must measure exactly 64
    // by 40 and show one colour. The block destroys the window before its class is unregistered,
    // which would fail while a window of it exists.
    const kdr::win32::UniqueWindow window(::CreateWindowExW(WS_EX_TOOLWINDOW, L"DemoCaptureTest", L"",
                                                            WS_POPUP | WS_VISIBLE, 10, 10, 64, 40, nullptr, nullptr,
                                                            type.hInstance, nullptr));
    ASSERT_NE(window.get(), nullptr);
    ::UpdateWindow(window.get());
    SaveWindowPicture(window.get(), path);
  }
  ::UnregisterClassW(L"DemoCaptureTest", type.hInstance);

  const auto bytes = ReadAll(path);
  ::DeleteFileW(path.c_str());
  // Guards the two copies below against a missing or truncated file.
  ASSERT_GE(bytes.size(), sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER));
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  // Copied rather than cast: the file header is 14 bytes long, so the info header behind it is not
  // aligned for direct access.
  std::memcpy(&file, bytes.data(), sizeof file);
  std::memcpy(&info, bytes.data() + sizeof file, sizeof info);
  // The letters "BM" read as a little-endian number.
  EXPECT_EQ(file.bfType, 0x4D42);
  EXPECT_EQ(file.bfSize, bytes.size());
  EXPECT_EQ(info.biWidth, 64);
  EXPECT_EQ(info.biHeight, 40);
  EXPECT_EQ(info.biBitCount, 24);
  // Bitmap rows are padded to a multiple of four bytes: 64 * 3 = 192, and (192 + 3) / 4 * 4 is 192
  // again, so this width needs no padding. The pixels take 192 * 40 = 7680 bytes.
  const std::size_t row = (64 * 3 + 3) / 4 * 4;
  ASSERT_EQ(bytes.size(), file.bfOffBits + row * 40);
  // Row 20, column 32. Whether rows are stored from the top or the bottom does not matter here, as
  // the window has a single colour.
  const unsigned char* middle = bytes.data() + file.bfOffBits + row * 20 + 32 * 3;  // blue, green, red
  EXPECT_EQ(middle[0], GetBValue(colour));
  EXPECT_EQ(middle[1], GetGValue(colour));
  EXPECT_EQ(middle[2], GetRValue(colour));
}

TEST(DemoCapture, AShortcutPointsAtItsFileOrFolder) {
  const Apartment apartment;
  const std::wstring folder = TempPath(L"shortcut target");
  // An ASCII name: Wine keeps a shortcut's target in the ANSI code page only.
  const std::wstring file = folder + L"\\Plan.kdr";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  {
    const kdr::win32::UniqueCrtFile empty(::_wfopen(file.c_str(), L"wb"));  // made, and closed at once
  }
  for (const std::wstring& target : {file, folder}) {
    const std::wstring lnk = TempPath(L"made.lnk");
    MakeShortcut(lnk, target);
    ComPtr<IShellLinkW> link;
    ASSERT_TRUE(SUCCEEDED(
        ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())));
    ComPtr<IPersistFile> stored;
    ASSERT_TRUE(SUCCEEDED(link.As(&stored)));
    ASSERT_TRUE(SUCCEEDED(stored->Load(lnk.c_str(), STGM_READ)));
    wchar_t path[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, 0)));
    EXPECT_EQ(::lstrcmpiW(path, target.c_str()), 0) << "got " << kdr::ToUtf8(path);
    ::DeleteFileW(lnk.c_str());
  }
  ::DeleteFileW(file.c_str());
  ::RemoveDirectoryW(folder.c_str());
}

// ---- Problem lines ---------------------------------------------------------------------

TEST(DemoHostLog, ALineNamesTheStepTheDescriptionOnOneLineAndTheNumber) {
  struct Case {
    std::int32_t number;
    std::wstring description;
    std::wstring expected;
  };
  // The first number is negative as a signed value and must still print as eight hexadecimal
  // digits, with the line break cut from its text. 53 is 3 * 16 + 5, hence 0x00000035 with leading
  // zeros. An empty description is replaced by "failed".
  const Case cases[] = {
      {static_cast<std::int32_t>(REGDB_E_CLASSNOTREG), L"Class not registered\r\n",
       L"kdrFileNew412.CFileNew: Class not registered (0x80040154)"},
      {53, L"File not found", L"kdrFileNew412.CFileNew: File not found (0x00000035)"},
      {0, L"", L"kdrFileNew412.CFileNew: failed (0x00000000)"},
  };
  for (const Case& c : cases) {
    // A new log for each case, so the comparison also proves that one report adds exactly one
    // line.
    HostLog log;
    log.Report(kdr::FailureDetails{c.number, L"src", c.description, L"", 0}, L"kdrFileNew412.CFileNew");
    EXPECT_EQ(log.Lines(), std::vector<std::wstring>{c.expected});
  }
}

}  // namespace
}  // namespace demo
