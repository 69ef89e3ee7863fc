// The demo host's own objects to the host contract: the command object (with
// the site through which the command control attaches), the application, its
// document collection, documents and follow-up object.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/win32/WinApi.h"  // first: the settings every Windows header must see
#include "HostPlatform.h"
#include "base/win32/Object.h"
#include "zuCommandDriver.h"

namespace demo {

using kdr::win32::ComPtr;
using kdr::win32::Make;

// One host object of dual interface I (and of Rest, which Derived answers
// itself): IUnknown, IDispatch and I are I's, served from the executable's
// first type library. Apartment threaded: every call comes on the host's thread.
template <class Derived, class I, class... Rest>
class HostObject : public kdr::win32::Object<Derived, kdr::win32::Dual<I>, Rest...> {
 public:
  void* Interface(REFIID iid) { return iid == IID_IDispatch || iid == __uuidof(I) ? static_cast<I*>(this) : nullptr; }
};

struct OpenDocument {
  std::wstring name;          // "Drawing1", ...
  std::wstring templatePath;  // what Documents.Add was given
};

// What the host's objects share with the main window; the objects keep it
// alive, so a reference the component holds too long stays harmless.
struct HostModel {
  std::wstring applicationKeyName;
  std::wstring primaryTemplatePath;
  HWND mainWindow = nullptr;

  bool dialogDismissed = false;
  std::vector<std::wstring> addCalls;  // every template path given to Documents.Add, in order
  std::vector<OpenDocument> documents;
  int followUps = 0;

  std::function<void()> changed;  // the window shows the model again
  // The command control attached itself (or detached, with null).
  std::function<void(IzuCommandDriver*)> controlAttached;

  void Changed() const {
    if (changed) changed();
  }
};

class HostDocument final : public HostObject<HostDocument, IHostDocument> {};

class HostFollowUp final : public HostObject<HostFollowUp, IHostFollowUp> {
 public:
  explicit HostFollowUp(std::shared_ptr<HostModel> model) : m_Model(std::move(model)) {}
  HRESULT STDMETHODCALLTYPE FollowUp() override;

 private:
  std::shared_ptr<HostModel> m_Model;
};

class HostDocuments final : public HostObject<HostDocuments, IHostDocuments> {
 public:
  explicit HostDocuments(std::shared_ptr<HostModel> model) : m_Model(std::move(model)) {}
  HRESULT STDMETHODCALLTYPE Add(BSTR templatePath, VARIANT options, IDispatch** document) override;

 private:
  std::shared_ptr<HostModel> m_Model;
};

class HostApplication final : public HostObject<HostApplication, IHostApplication> {
 public:
  explicit HostApplication(std::shared_ptr<HostModel> model);
  HRESULT STDMETHODCALLTYPE get_DialogDismissed(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_DialogDismissed(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_FollowUpObject(IDispatch** value) override;
  HRESULT STDMETHODCALLTYPE get_Documents(IDispatch** value) override;
  HRESULT STDMETHODCALLTYPE get_ApplicationKeyName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_PrimaryTemplatePath(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_hwnd(LONG* value) override;

 private:
  std::shared_ptr<HostModel> m_Model;
  ComPtr<IHostDocuments> m_Documents;
  ComPtr<IHostFollowUp> m_FollowUp;
};

// The command object that stands for the menu command File > New. The
// command control it is given attaches itself through IHostCommandSite.
// One count and one identity for both interfaces.
class HostCommand final : public HostObject<HostCommand, IHostCommand, IHostCommandSite> {
 public:
  HostCommand(std::shared_ptr<HostModel> model, ComPtr<IHostApplication> application)
      : m_Model(std::move(model)), m_Application(std::move(application)) {}

  void* Interface(REFIID iid) {
    return iid == IID_IHostCommandSite ? static_cast<IHostCommandSite*>(this) : HostObject::Interface(iid);
  }

  HRESULT STDMETHODCALLTYPE get_QORApplication(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE AttachControl(IzuCommandDriver* control) override;

 private:
  std::shared_ptr<HostModel> m_Model;
  ComPtr<IHostApplication> m_Application;
};

}  // namespace demo
