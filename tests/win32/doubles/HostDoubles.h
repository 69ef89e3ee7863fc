// In-process doubles of the host platform's services and the host's own
// objects, to the host contract: dual interfaces of the HostPlatform type
// library, members that record what they were given, switches to fail.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "HostPlatform.h"
#include "tests/win32/doubles/ComDoubles.h"
#include "zuCommandDriver.h"

namespace kdr::test::win32 {

// ---- The host's objects -------------------------------------------------------

// What Documents.Add hands back.
constexpr TypeLibrary kHostLibrary = TypeLibrary::HostPlatform;

class HostDocumentDouble final : public DispatchDouble<IHostDocument, kHostLibrary> {};

class HostFollowUpDouble final : public DispatchDouble<IHostFollowUp, kHostLibrary> {
 public:
  HRESULT STDMETHODCALLTYPE FollowUp() override;

  int followUps = 0;
};

class HostDocumentsDouble final : public DispatchDouble<IHostDocuments, kHostLibrary> {
 public:
  HostDocumentsDouble();
  HRESULT STDMETHODCALLTYPE Add(BSTR templatePath, VARIANT options, IDispatch** document) override;

  std::vector<std::wstring> templates;  // what each Add was given
  std::vector<VariantValue> options;
  ComPtr<IDispatch> document;   // what Add returns (a fresh document by default)
  std::function<void()> onAdd;  // runs inside each Add, after it is recorded
};

class HostApplicationDouble final : public DispatchDouble<IHostApplication, kHostLibrary> {
 public:
  HostApplicationDouble();
  HRESULT STDMETHODCALLTYPE get_DialogDismissed(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_DialogDismissed(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_FollowUpObject(IDispatch** value) override;
  HRESULT STDMETHODCALLTYPE get_Documents(IDispatch** value) override;
  HRESULT STDMETHODCALLTYPE get_ApplicationKeyName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_PrimaryTemplatePath(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_hwnd(LONG* value) override;

  VARIANT_BOOL dialogDismissed = VARIANT_FALSE;
  std::vector<VARIANT_BOOL> dialogDismissedPuts;
  std::wstring applicationKeyName = L"Test.Application";
  std::wstring primaryTemplatePath = L"C:\\Templates";
  LONG hwnd = 0x00010ABC;
  ComPtr<IDispatch> documents;  // a HostDocumentsDouble by default; may be any object or none
  ComPtr<IDispatch> followUp;   // a HostFollowUpDouble by default
};

// Switched to drive its control (drivesControl), it also answers
// IHostCommandSite (one identity, one count) and keeps, counted as a host
// would, the driver of the control it was last attached to. The control holds the command object in
// turn: the test lets go of the driver to end that cycle.
class HostCommandDouble final : public DispatchDouble<IHostCommand, kHostLibrary, IHostCommandSite> {
 public:
  HostCommandDouble();
  HRESULT STDMETHODCALLTYPE get_QORApplication(IDispatch** value) override;
  HRESULT STDMETHODCALLTYPE AttachControl(IzuCommandDriver* control) override;

  ComPtr<IDispatch> application;            // a HostApplicationDouble by default; may be any object or none
  bool drivesControl = false;               // switch: answer IHostCommandSite
  std::vector<IzuCommandDriver*> attached;  // every attach in order; null for a detach
  ComPtr<IzuCommandDriver> driver;          // the control last attached, or none

 protected:
  void* OtherInterface(REFIID iid) override;
};

// ---- The platform's services ------------------------------------------------------

class ErrorReporterDouble final : public DispatchDouble<IErrorReporter, kHostLibrary> {
 public:
  HRESULT STDMETHODCALLTYPE get_LogFile(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_LogFile(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Interactive(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Interactive(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE ReportError(BSTR source, BSTR description, BSTR* helpFile, LONG* helpContext, LONG* number,
                                        BSTR* location, LONG* style, LONG* reserved, VARIANT_BOOL* modal,
                                        LONG* result) override;

  // The nine arguments of one report, in their order.
  struct Report {
    std::wstring source;
    std::wstring description;
    std::wstring helpFile;
    LONG helpContext = 0;
    LONG number = 0;
    std::wstring location;
    LONG style = 0;
    LONG reserved = 0;
    VARIANT_BOOL modal = VARIANT_TRUE;
  };
  std::vector<Report> reports;
  std::wstring logFile;
  VARIANT_BOOL interactive = VARIANT_FALSE;
  LONG result = 1;
  // Switch: what the service writes back into the by-reference arguments, so
  // a test can see that nothing is read back.
  bool scribble = false;
};

class ResourceLibraryLocatorDouble final : public DispatchDouble<IResourceLibraryLocator, kHostLibrary> {
 public:
  HRESULT STDMETHODCALLTYPE get_BaseName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_BaseName(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_LibraryFileName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_LibraryFolder(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_LibraryFolder(BSTR value) override;

  std::vector<std::wstring> baseNamePuts;
  std::vector<std::wstring> libraryFolderPuts;
  std::wstring baseName;
  std::wstring libraryFolder;
  std::wstring libraryFileName;  // what LibraryFileName answers
};

// One object per process: register it with a factory that hands out the same
// object each time.
class ApplicationProviderDouble final : public DispatchDouble<IApplicationProvider, kHostLibrary> {
 public:
  HRESULT STDMETHODCALLTYPE RegisterApplication(IHostApplication* application) override;
  HRESULT STDMETHODCALLTYPE RevokeApplication() override;
  HRESULT STDMETHODCALLTYPE Reserved03() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved04() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved05() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved06() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved07() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved08() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved09() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved12() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved13() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved15() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved16() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved20() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved21() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved22() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved23() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved24() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved25() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CurrentApplication(IHostApplication** application) override;

  ComPtr<IHostApplication> current;  // none at first
  int currentApplicationCalls = 0;
};

}  // namespace kdr::test::win32
