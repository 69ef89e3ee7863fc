// The demo host's objects: what each member of the host contract does in a
// drawing application that shows its open documents.
#include "demo/DemoHostObjects.h"

#include "base/win32/Boundary.h"

namespace demo {

using kdr::win32::Boundary;
using kdr::win32::HresultOnly;

namespace {

HRESULT ReturnText(const std::wstring& text, BSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = kdr::win32::NewBstr(text);
  return S_OK;
}

template <class T>
HRESULT ReturnObject(const ComPtr<T>& object, IDispatch** value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  return object.CopyTo(value);
}

}  // namespace

// ---- Documents and follow-up ---------------------------------------------------------

HRESULT HostFollowUp::FollowUp() {
  ++m_Model->followUps;
  m_Model->Changed();
  return S_OK;
}

HRESULT HostDocuments::Add(BSTR templatePath, VARIANT, IDispatch** document) {
  return Boundary(HresultOnly{}, [&] {
    if (document == nullptr) return E_POINTER;
    *document = nullptr;
    const std::wstring path = kdr::win32::Text(templatePath);
    m_Model->addCalls.push_back(path);
    // A real application would open the template; this one only shows that it was asked to.
    const auto made = Make<HostDocument>();
    m_Model->documents.push_back({L"Drawing" + std::to_wstring(m_Model->documents.size() + 1), path});
    m_Model->Changed();
    return made.CopyTo(document);
  });
}

// ---- The application ---------------------------------------------------------------------

HostApplication::HostApplication(std::shared_ptr<HostModel> model)
    : m_Model(std::move(model)), m_Documents(Make<HostDocuments>(m_Model)), m_FollowUp(Make<HostFollowUp>(m_Model)) {}

HRESULT HostApplication::get_DialogDismissed(VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  *value = kdr::win32::ToVariantBool(m_Model->dialogDismissed);
  return S_OK;
}

HRESULT HostApplication::put_DialogDismissed(VARIANT_BOOL value) {
  m_Model->dialogDismissed = value != VARIANT_FALSE;
  m_Model->Changed();
  return S_OK;
}

HRESULT HostApplication::get_FollowUpObject(IDispatch** value) { return ReturnObject(m_FollowUp, value); }
HRESULT HostApplication::get_Documents(IDispatch** value) { return ReturnObject(m_Documents, value); }

HRESULT HostApplication::get_ApplicationKeyName(BSTR* value) {
  return Boundary(HresultOnly{}, [&] { return ReturnText(m_Model->applicationKeyName, value); });
}

HRESULT HostApplication::get_PrimaryTemplatePath(BSTR* value) {
  return Boundary(HresultOnly{}, [&] { return ReturnText(m_Model->primaryTemplatePath, value); });
}

HRESULT HostApplication::get_hwnd(LONG* value) {
  if (value == nullptr) return E_POINTER;
  // Window handles are 32-bit values on every Windows the host runs on.
  *value = static_cast<LONG>(reinterpret_cast<LONG_PTR>(m_Model->mainWindow));
  return S_OK;
}

// ---- The command -----------------------------------------------------------------------------

HRESULT HostCommand::get_QORApplication(IDispatch** application) { return ReturnObject(m_Application, application); }

HRESULT HostCommand::AttachControl(IzuCommandDriver* control) {
  return Boundary(HresultOnly{}, [&] {
    if (m_Model->controlAttached) m_Model->controlAttached(control);
    return S_OK;
  });
}

}  // namespace demo
