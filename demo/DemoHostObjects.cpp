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
  ++model_->followUps;
  model_->Changed();
  return S_OK;
}

HRESULT HostDocuments::Add(BSTR templatePath, VARIANT, IDispatch** document) {
  return Boundary(HresultOnly{}, [&] {
    if (document == nullptr) return E_POINTER;
    *document = nullptr;
    const std::wstring path = kdr::win32::Text(templatePath);
    model_->addCalls.push_back(path);
    // A real application would open the template; this one only shows that it was asked to.
    const auto made = Make<HostDocument>();
    model_->documents.push_back({L"Drawing" + std::to_wstring(model_->documents.size() + 1), path});
    model_->Changed();
    return made.CopyTo(document);
  });
}

// ---- The application ---------------------------------------------------------------------

HostApplication::HostApplication(std::shared_ptr<HostModel> model)
    : model_(std::move(model)),
      documents_(Make<HostDocuments>(model_)),
      followUp_(Make<HostFollowUp>(model_)) {}

HRESULT HostApplication::get_DialogDismissed(VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  *value = kdr::win32::ToVariantBool(model_->dialogDismissed);
  return S_OK;
}

HRESULT HostApplication::put_DialogDismissed(VARIANT_BOOL value) {
  model_->dialogDismissed = value != VARIANT_FALSE;
  model_->Changed();
  return S_OK;
}

HRESULT HostApplication::get_FollowUpObject(IDispatch** value) { return ReturnObject(followUp_, value); }
HRESULT HostApplication::get_Documents(IDispatch** value) { return ReturnObject(documents_, value); }

HRESULT HostApplication::get_ApplicationKeyName(BSTR* value) {
  return Boundary(HresultOnly{}, [&] { return ReturnText(model_->applicationKeyName, value); });
}

HRESULT HostApplication::get_PrimaryTemplatePath(BSTR* value) {
  return Boundary(HresultOnly{}, [&] { return ReturnText(model_->primaryTemplatePath, value); });
}

HRESULT HostApplication::get_hwnd(LONG* value) {
  if (value == nullptr) return E_POINTER;
  // Window handles are 32-bit values on every Windows the host runs on.
  *value = static_cast<LONG>(reinterpret_cast<LONG_PTR>(model_->mainWindow));
  return S_OK;
}

// ---- The command -----------------------------------------------------------------------------

HRESULT HostCommand::get_QORApplication(IDispatch** application) { return ReturnObject(application_, application); }

HRESULT HostCommand::AttachControl(IzuCommandDriver* control) {
  return Boundary(HresultOnly{}, [&] {
    if (model_->controlAttached) model_->controlAttached(control);
    return S_OK;
  });
}

}  // namespace demo
