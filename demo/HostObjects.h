// The demo host's own objects to the host contract: the command object (with
// the site through which the command control attaches), the application, its
// document collection, documents and follow-up object.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "component/win32/WinApi.h"  // first: the settings every Windows header must see
#include "HostPlatform.h"
#include "demo/DispatchObject.h"
#include "zuCommandDriver.h"

namespace demo {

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

class HostDocument final : public DispatchObject<IHostDocument> {
 public:
  HostDocument() : DispatchObject(IID_IHostDocument) {}
};

class HostFollowUp final : public DispatchObject<IHostFollowUp> {
 public:
  explicit HostFollowUp(std::shared_ptr<HostModel> model)
      : DispatchObject(IID_IHostFollowUp), model_(std::move(model)) {}
  HRESULT STDMETHODCALLTYPE FollowUp() override;

 private:
  std::shared_ptr<HostModel> model_;
};

class HostDocuments final : public DispatchObject<IHostDocuments> {
 public:
  explicit HostDocuments(std::shared_ptr<HostModel> model)
      : DispatchObject(IID_IHostDocuments), model_(std::move(model)) {}
  HRESULT STDMETHODCALLTYPE Add(BSTR templatePath, VARIANT options, IDispatch** document) override;

 private:
  std::shared_ptr<HostModel> model_;
};

class HostApplication final : public DispatchObject<IHostApplication> {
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
  std::shared_ptr<HostModel> model_;
  ComPtr<IHostDocuments> documents_;
  ComPtr<IHostFollowUp> followUp_;
};

// The command object that stands for the menu command File > New. The
// command control it is given attaches itself through IHostCommandSite.
class HostCommand final : public DispatchObject<IHostCommand>, public IHostCommandSite {
 public:
  HostCommand(std::shared_ptr<HostModel> model, ComPtr<IHostApplication> application)
      : DispatchObject(IID_IHostCommand), model_(std::move(model)), application_(std::move(application)) {}

  // One count for both interfaces.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return DispatchObject::QueryInterface(iid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return DispatchObject::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return DispatchObject::Release(); }

  HRESULT STDMETHODCALLTYPE get_QORApplication(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE AttachControl(IzuCommandDriver* control) override;

 protected:
  void* OtherInterface(REFIID iid) override {
    return iid == IID_IHostCommandSite ? static_cast<IHostCommandSite*>(this) : nullptr;
  }

 private:
  std::shared_ptr<HostModel> model_;
  ComPtr<IHostApplication> application_;
};

}  // namespace demo
