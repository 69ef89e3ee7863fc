// A whole component on fakes: the module, one command object, its dialog,
// the host's objects and a template folder the scripted walker reports.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "component/CFileNew.h"
#include "component/Module.h"
#include "dialog/DialogControls.h"
#include "dialog/FFileNew.h"
#include "fakes/EventLog.h"
#include "fakes/FakeDialog.h"
#include "fakes/FakeHost.h"
#include "fakes/FakeLocator.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeStringResources.h"

namespace kdr::test {

// GUI font services that always give one face.
class RigFonts : public settings::FontServices {
 public:
  settings::GdiObject GetStockGuiFont() override { return settings::GdiObject{1}; }
  settings::GdiObject SelectObject(settings::DeviceContext, settings::GdiObject) override {
    return settings::GdiObject{2};
  }
  int GetTextFace(settings::DeviceContext, int count, wchar_t* buffer) override {
    const std::wstring face = L"Rig Sans";
    if (count <= static_cast<int>(face.size())) return 0;
    std::copy(face.begin(), face.end(), buffer);
    buffer[face.size()] = L'\0';
    return static_cast<int>(face.size());
  }
  std::uint32_t GetUserDefaultLCID() override { return 1033; }
  void ReleaseDC(settings::WindowHandle, settings::DeviceContext) override {}
  void DeleteObject(settings::GdiObject) override {}
};

inline constexpr const wchar_t* kRigFolder = L"C:\\Templates";
inline constexpr const wchar_t* kRigLibrary = L"C:\\Component\\kdrFileNew_0409.dll";
inline constexpr settings::ModuleHandle kRigLibraryHandle = 0x500;

// A command object counted as its COM object counts it: one reference for
// the host, one for each call of its under way; the last to let go destroys
// it (and with it its dialog and what the dialog owns).
class CountedFileNew final : public KeepAlive {
 public:
  explicit CountedFileNew(Module& module) : m_FileNew(std::make_unique<CFileNew>(module, this)) {}
  CFileNew& operator*() const { return *m_FileNew; }
  CFileNew* operator->() const { return m_FileNew.get(); }
  bool gone() const { return !m_FileNew; }
  // The host lets go of its reference.
  void Release() noexcept { EndCall(); }

  void BeginCall() noexcept override {
    if (!m_Ending) ++m_References;
  }
  void EndCall() noexcept override {
    if (m_Ending || --m_References > 0) return;
    m_Ending = true;
    m_FileNew.reset();
  }

 private:
  std::unique_ptr<CFileNew> m_FileNew;
  int m_References = 1;
  bool m_Ending = false;
};

struct DialogRig {
  EventLog log;
  FakeHostPlatform host{log};
  FakeRegistry registry;
  FakeStringResources strings;
  RigFonts fonts;
  FakeFileSystem files{log};
  NoShells shells;
  FakeDesktop desktop{log};
  FakeDialogFactory dialogs{log};
  Module module{Platform{host, registry, strings, fonts, files, shells, desktop, dialogs, L"C:\\Component"}};
  std::shared_ptr<FakeApplication> app = std::make_shared<FakeApplication>(log);
  std::shared_ptr<FakeCommand> command = std::make_shared<FakeCommand>(app);
  std::unique_ptr<CFileNew> fileNew;

  DialogRig() {
    registry.log = &log;
    host.makeLocator = [this] { return std::make_unique<FakeLocator>(log); };
    strings.AddLibrary(kRigLibrary, kRigLibraryHandle);
    // Every text of the dialog, each its own number: its captions and the tree's roots.
    for (const auto& caption : dialog::kCaptions) SetText(caption.text);
    SetText(dialog::kPrimaryRootText);
    SetText(dialog::kRegistryRootText);
    app->primaryTemplatePath = kRigFolder;
    files.AddFolder(kRigFolder);
    AddTemplate(kRigFolder, L"a.kdr");
  }

  void SetText(std::int32_t id) {
    strings.SetString(kRigLibraryHandle, static_cast<std::uint32_t>(id), L"text" + std::to_wstring(id));
  }

  // Items the recursive walks of root report, in the order added: templates
  // by the walk of files, folders by the walk of folders.
  void AddTemplate(const std::wstring& folder, const std::wstring& file, const std::wstring& root = kRigFolder) {
    host.walkScript[{0, root}].push_back({folder, L"", file});
  }
  void AddSubfolder(const std::wstring& folder, const std::wstring& name, const std::wstring& root = kRigFolder) {
    host.walkScript[{2, root}].push_back({folder, name, L""});
  }

  // Creation and Command_Initialize, then the control's Initialize.
  void Start() {
    fileNew = std::make_unique<CFileNew>(module);
    fileNew->Command_Initialize(command);
    control().RaiseInitialize();
  }
  // One activation with the user's actions inside the modal show.
  void Activate(std::function<void(FakeDialogWindow&)> user) {
    window().user = std::move(user);
    control().RaiseActivate();
  }

  dialog::FFileNew& form() { return *fileNew->Form(); }
  FakeCommandControl& control() { return host.control(); }
  FakeDialogWindow& window() { return dialogs.window(); }
  const browser::Node* current() { return form().Browser()->CurrentNode(); }
  std::vector<std::wstring> reports() const { return host.reporter->Locations(); }
  std::wstring LastTemplateStored(const std::wstring& keyName = L"Test.Application") {
    auto v = registry.Get(settings::RegRoot::CurrentUser,
                          L"Software\\Vorlane\\Applications\\" + keyName + L"\\LastTemplateUsed", L"");
    if (!v) return L"<none>";
    return FromUtf16Le(v->data.data(), v->data.size() / 2 - 1);
  }
};

}  // namespace kdr::test
