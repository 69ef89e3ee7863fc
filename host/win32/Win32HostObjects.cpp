// The host's own objects (command, application, documents, follow-up),
// reached late-bound: through the contract's interface where an object
// answers it, else through its IDispatch alone, with the same member ids.
#include "host/win32/Win32Host.h"

#include "base/win32/Com.h"
#include "base/win32/Dispatch.h"
#include "HostPlatform.h"

namespace kdr::host::win32 {

using kdr::win32::AsLong;
using kdr::win32::AsObject;
using kdr::win32::AsText;
using kdr::win32::Bstr;
using kdr::win32::CallMethod;
using kdr::win32::ComPtr;
using kdr::win32::GetProperty;
using kdr::win32::IdOfName;
using kdr::win32::PutProperty;
using kdr::win32::Variant;

namespace {

// Member ids of the host contract.
constexpr DISPID kDialogDismissed = 30;
constexpr DISPID kFollowUpObject = 40;
constexpr DISPID kDocuments = 43;
constexpr DISPID kApplicationKeyName = 104;
constexpr DISPID kPrimaryTemplatePath = 117;
constexpr DISPID kAdd = 4;
constexpr DISPID kFollowUp = 32;

// The object a property holds; null when it is empty.
ComPtr<IDispatch> ObjectProperty(IDispatch* object, DISPID id) {
  // The variant is cleared on return, so the object is handed out as a ComPtr with its own hold on
  // it, not as a bare pointer into the variant.
  Variant value;
  GetProperty(object, id, value.get());
  return AsObject(*value);
}

// What the members of a host object are called through: its interface iid
// where it answers it, else its own IDispatch. 91 for none.
ComPtr<IDispatch> Reach(IDispatch* object, REFIID iid) {
  if (object == nullptr) Raise(err::kObjectNotSet);
  ComPtr<IDispatch> reached;
  if (FAILED(object->QueryInterface(iid, reached.put_void())) || !reached) {
    reached = object;
  }
  return reached;
}

std::wstring TextProperty(IDispatch* object, DISPID id) {
  Variant value;
  GetProperty(object, id, value.get());
  return AsText(*value);
}

class Win32FollowUp final : public HostFollowUp {
 public:
  explicit Win32FollowUp(ComPtr<IDispatch> object) : m_Object(std::move(object)) {}
  void FollowUp() override { CallMethod(m_Object.Get(), kFollowUp, {}); }

 private:
  ComPtr<IDispatch> m_Object;
};

class Win32Documents final : public HostDocuments {
 public:
  explicit Win32Documents(ComPtr<IDispatch> object) : m_Object(std::move(object)) {}

  // The new document is received only to be released; a caller learns of success by the lack of an
  // exception. The template's text stays in path until the call has returned.
  void Add(const std::wstring& templatePath) override {
    Bstr path(templatePath);
    Variant document;  // dropped: released on the way out
    CallMethod(m_Object.Get(), kAdd, {kdr::win32::TextVariant(path.get()), kdr::win32::OmittedVariant()},
               document.get());
  }

 private:
  ComPtr<IDispatch> m_Object;
};

class Win32Application final : public HostApplication {
 public:
  explicit Win32Application(ComPtr<IDispatch> object) : m_Object(std::move(object)) {}

  void SetDialogDismissed(bool value) override {
    PutProperty(m_Object.Get(), kDialogDismissed, kdr::win32::BoolVariant(value));
  }
  std::wstring ApplicationKeyName() override { return TextProperty(m_Object.Get(), kApplicationKeyName); }
  std::wstring PrimaryTemplatePath() override { return TextProperty(m_Object.Get(), kPrimaryTemplatePath); }

  std::shared_ptr<HostDocuments> Documents() override {
    const auto object = ObjectProperty(m_Object.Get(), kDocuments);
    return std::make_shared<Win32Documents>(Reach(object.Get(), IID_IHostDocuments));
  }

  std::shared_ptr<HostFollowUp> FollowUpObject() override {
    const auto object = ObjectProperty(m_Object.Get(), kFollowUpObject);
    return std::make_shared<Win32FollowUp>(Reach(object.Get(), IID_IHostFollowUp));
  }

  std::int32_t Hwnd() override {
    Variant value;
    // The id is looked up by name at each call, as this member has no fixed number here. The cast
    // narrows to 32 bits, which is enough for a window handle even in a 64-bit process, since
    // Windows keeps only the low 32 bits significant.
    GetProperty(m_Object.Get(), IdOfName(m_Object.Get(), L"hwnd"), value.get());
    return static_cast<std::int32_t>(AsLong(*value));
  }

 private:
  ComPtr<IDispatch> m_Object;
};

class Win32Command final : public HostCommand {
 public:
  explicit Win32Command(ComPtr<IDispatch> object) : m_Object(std::move(object)) {}

  std::shared_ptr<HostApplication> QORApplication() override {
    // By name on the object as it came: nothing else is asked of it.
    Variant value;
    GetProperty(m_Object.Get(), IdOfName(m_Object.Get(), L"QORApplication"), value.get());
    return WrapHostApplication(AsObject(*value).Get());
  }

  // Lends the pointer without adding a reference; it is good only while this wrapper lives.
  IDispatch* Dispatch() const noexcept { return m_Object.Get(); }

 private:
  ComPtr<IDispatch> m_Object;  // as the host handed it, passed on unchanged
};

}  // namespace

std::shared_ptr<HostCommand> WrapHostCommand(IDispatch* command) {
  if (command == nullptr) return nullptr;
  // Nothing is queried here, unlike in WrapHostApplication, so an unsuitable object is not noticed
  // until QORApplication is called.
  return std::make_shared<Win32Command>(ComPtr<IDispatch>(command));
}

std::shared_ptr<HostApplication> WrapHostApplication(IDispatch* application) {
  if (application == nullptr) return nullptr;
  return std::make_shared<Win32Application>(Reach(application, IID_IHostApplication));
}

IDispatch* CommandDispatch(const HostCommand& command) noexcept {
  // The cast tells this file's own wrapper from other implementations of HostCommand, such as a
  // test's fake, which give null. SetCommand turns that null into a type mismatch.
  const auto* ours = dynamic_cast<const Win32Command*>(&command);
  return ours != nullptr ? ours->Dispatch() : nullptr;
}

}  // namespace kdr::host::win32
