// The doubles of the host's objects and the platform's services.
#include "tests/win32/doubles/HostDoubles.h"

namespace kdr::test::win32 {

using kdr::win32::Bstr;
using kdr::win32::Text;

namespace {

// Hands text to the caller as a new BSTR, which the caller must free. The length is passed on its
// own, so null characters inside the text survive.
HRESULT GiveText(const std::wstring& text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  // An empty text still gets a BSTR of length zero, so a null here can only mean that the
  // allocation failed.
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Hands out an object held by a double. The out pointer is cleared first and the result is S_OK
// whatever object holds, so a test that empties a member sees a successful call, not an error.
template <class T>
HRESULT GiveObject(const ComPtr<T>& object, T** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  object.CopyTo(out);
  return S_OK;
}

}  // namespace

// ---- The host's objects -------------------------------------------------------

HRESULT HostFollowUpDouble::FollowUp() {
  ++followUps;
  // The call is counted before the switch is looked at, so followUps includes the calls that were
  // made to fail.
  KDR_FAIL_IF_SWITCHED(L"FollowUp");
  return S_OK;
}

HostDocumentsDouble::HostDocumentsDouble() : document(Make<HostDocumentDouble>()) {}

// Records the arguments, runs the test's callback, and only then looks at the failure switch. An
// Add that is made to fail is therefore still found in templates and options, and onAdd has run
// for it. Only a null out pointer leaves no trace.
HRESULT HostDocumentsDouble::Add(BSTR templatePath, VARIANT givenOptions, IDispatch** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  templates.push_back(Text(templatePath));
  options.emplace_back(givenOptions);
  if (onAdd) onAdd();
  KDR_FAIL_IF_SWITCHED(L"Add");
  return GiveObject(document, out);
}

HostApplicationDouble::HostApplicationDouble()
    : documents(Make<HostDocumentsDouble>()), followUp(Make<HostFollowUpDouble>()) {}

HRESULT HostApplicationDouble::get_DialogDismissed(VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  KDR_FAIL_IF_SWITCHED(L"DialogDismissed");
  *value = dialogDismissed;
  return S_OK;
}

// dialogDismissedPuts keeps every value offered, while dialogDismissed changes only when the put
// succeeds. After a put of VARIANT_TRUE that is switched to fail, the list has grown by one and
// the getter still answers the old value.
HRESULT HostApplicationDouble::put_DialogDismissed(VARIANT_BOOL value) {
  dialogDismissedPuts.push_back(value);
  KDR_FAIL_IF_SWITCHED(L"DialogDismissed");
  dialogDismissed = value;
  return S_OK;
}

// The switch comes before GiveObject, so a call made to fail leaves the out pointer as the caller
// set it.
HRESULT HostApplicationDouble::get_FollowUpObject(IDispatch** value) {
  KDR_FAIL_IF_SWITCHED(L"FollowUpObject");
  return GiveObject(followUp, value);
}

HRESULT HostApplicationDouble::get_Documents(IDispatch** value) {
  KDR_FAIL_IF_SWITCHED(L"Documents");
  return GiveObject(documents, value);
}

HRESULT HostApplicationDouble::get_ApplicationKeyName(BSTR* value) {
  KDR_FAIL_IF_SWITCHED(L"ApplicationKeyName");
  return GiveText(applicationKeyName, value);
}

HRESULT HostApplicationDouble::get_PrimaryTemplatePath(BSTR* value) {
  KDR_FAIL_IF_SWITCHED(L"PrimaryTemplatePath");
  return GiveText(primaryTemplatePath, value);
}

HRESULT HostApplicationDouble::get_hwnd(LONG* value) {
  if (value == nullptr) return E_POINTER;
  KDR_FAIL_IF_SWITCHED(L"hwnd");
  *value = hwnd;
  return S_OK;
}

HostCommandDouble::HostCommandDouble() : application(Make<HostApplicationDouble>()) {}

HRESULT HostCommandDouble::get_QORApplication(IDispatch** value) {
  KDR_FAIL_IF_SWITCHED(L"QORApplication");
  return GiveObject(application, value);
}

HRESULT HostCommandDouble::AttachControl(IzuCommandDriver* control) {
  // These are plain pointers without a reference, kept to compare order and identity. They may
  // outlive the control, so a test must not call through them; driver is the counted one.
  attached.push_back(control);
  ComPtr<IzuCommandDriver> previous;
  previous.Swap(driver);  // released after the new one is kept: its release may call back
  driver = control;
  return S_OK;
}

void* HostCommandDouble::OtherInterface(REFIID iid) {
  // The cast moves the pointer to the IHostCommandSite base before it becomes void*. Returning
  // this uncast would give the caller the wrong vtable.
  return drivesControl && iid == IID_IHostCommandSite ? static_cast<IHostCommandSite*>(this) : nullptr;
}

// ---- The platform's services ------------------------------------------------------

HRESULT ErrorReporterDouble::get_LogFile(BSTR* value) { return GiveText(logFile, value); }

HRESULT ErrorReporterDouble::put_LogFile(BSTR value) {
  logFile = Text(value);
  return S_OK;
}

HRESULT ErrorReporterDouble::get_Interactive(VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  *value = interactive;
  return S_OK;
}

HRESULT ErrorReporterDouble::put_Interactive(VARIANT_BOOL value) {
  interactive = value;
  return S_OK;
}

HRESULT ErrorReporterDouble::ReportError(BSTR source, BSTR description, BSTR* helpFile, LONG* helpContext, LONG* number,
                                         BSTR* location, LONG* style, LONG* reserved, VARIANT_BOOL* modal, LONG* out) {
  if (!helpFile || !helpContext || !number || !location || !style || !reserved || !modal || !out) return E_POINTER;
  // The in-out arguments are copied before the block below overwrites them, so a report shows what
  // the caller sent.
  reports.push_back(Report{Text(source), Text(description), Text(*helpFile), *helpContext, *number, Text(*location),
                           *style, *reserved, *modal});
  if (scribble) {  // a service may change its in-out arguments; the caller owns what they hold afterwards
    ReplaceText(helpFile, Bstr(L"changed.chm").Release());
    ReplaceText(location, nullptr);
    *helpContext = *number = *style = *reserved = -7;
    *modal = VARIANT_TRUE;
  }
  // The switch is looked at last: a report made to fail is recorded all the same, and its
  // arguments may have been changed too.
  KDR_FAIL_IF_SWITCHED(L"ReportError");
  *out = result;
  return S_OK;
}

HRESULT ResourceLibraryLocatorDouble::get_BaseName(BSTR* value) {
  KDR_FAIL_IF_SWITCHED(L"BaseName");
  return GiveText(baseName, value);
}

HRESULT ResourceLibraryLocatorDouble::put_BaseName(BSTR value) {
  // The put is recorded even when the switch refuses it; baseName then keeps its earlier value.
  baseNamePuts.push_back(Text(value));
  KDR_FAIL_IF_SWITCHED(L"BaseName");
  baseName = Text(value);
  return S_OK;
}

// The answer is whatever the test stored. It is not put together from baseName and libraryFolder,
// so changing those does not change it.
HRESULT ResourceLibraryLocatorDouble::get_LibraryFileName(BSTR* value) {
  KDR_FAIL_IF_SWITCHED(L"LibraryFileName");
  return GiveText(libraryFileName, value);
}

HRESULT ResourceLibraryLocatorDouble::get_LibraryFolder(BSTR* value) {
  KDR_FAIL_IF_SWITCHED(L"LibraryFolder");
  return GiveText(libraryFolder, value);
}

HRESULT ResourceLibraryLocatorDouble::put_LibraryFolder(BSTR value) {
  libraryFolderPuts.push_back(Text(value));
  KDR_FAIL_IF_SWITCHED(L"LibraryFolder");
  libraryFolder = Text(value);
  return S_OK;
}

HRESULT ApplicationProviderDouble::RegisterApplication(IHostApplication* application) {
  KDR_FAIL_IF_SWITCHED(L"RegisterApplication");
  // There is one slot: a second registration replaces the first, and a revoke does not bring the
  // first back.
  current = application;
  return S_OK;
}

HRESULT ApplicationProviderDouble::RevokeApplication() {
  KDR_FAIL_IF_SWITCHED(L"RevokeApplication");
  current.Reset();
  return S_OK;
}

// Every call is counted, including those with a null pointer or a switched failure. With no
// application registered the caller gets S_OK and a null pointer, so it has to test the pointer as
// well as the result.
HRESULT ApplicationProviderDouble::CurrentApplication(IHostApplication** application) {
  ++currentApplicationCalls;
  if (application == nullptr) return E_POINTER;
  *application = nullptr;
  KDR_FAIL_IF_SWITCHED(L"CurrentApplication");
  return GiveObject(current, application);
}

}  // namespace kdr::test::win32
