// The command object: owns the dialog and hands the host's command on to the
// dialog's command control.
#include "component/CFileNew.h"

#include "dialog/FFileNew.h"
#include "settings/MRegistry.h"

namespace kdr {

namespace {
// The form is null when the constructor's guarded body failed before assigning it. Raising here,
// inside the caller's Guarded body, turns that into a reported failure instead of a null
// dereference.
void RequireForm(const dialog::FFileNew* form) {
  if (form == nullptr) Raise(err::kObjectNotSet);
}
}  // namespace

CFileNew::CFileNew(Module& module, KeepAlive* keeper) : m_Module(module), m_Keeper(keeper) {
  Guarded(m_Module, L"kdrFileNew.CFileNew Class_Initialize", [&] {
    // The keeper must be set before the context is moved into the form. If a step throws, m_Form
    // stays null and later calls meet RequireForm.
    auto context = m_Module.DialogContext();
    context.keeper = m_Keeper;
    m_Form = std::make_unique<dialog::FFileNew>(std::move(context));
  });
}

CFileNew::~CFileNew() {
  Guarded(m_Module, L"kdrFileNew.CFileNew Class_Terminate", [&] {
    // Comes before the form check, so it runs even when no form was made; Free may then get null.
    m_Module.ResourceLibs().Free(m_Form.get());
    RequireForm(m_Form.get());
    m_Form->Unload();
  });
}

void CFileNew::Command_Initialize(std::shared_ptr<host::HostCommand> basicCmd) {
  // Declared outside the guarded body, so the hold also covers the reporting of a failure.
  const CallHold hold(m_Keeper);
  Guarded(m_Module, L"kdrFileNew.CFileNew Command_Initialize", [&] {
    RequireForm(m_Form.get());
    m_Form->zuCommand1().SetCommand(std::move(basicCmd));
  });
}

std::wstring CFileNew::HelpFileName() {
  const CallHold hold(m_Keeper);
  std::wstring result;
  Guarded(m_Module, L"kdrFileNew.CFileNew:HelpFileName", [&] {
    const auto application = m_Module.CurrentApplication();
    // Leaves only the lambda: with no current application the result stays empty, as it does when
    // a step fails.
    if (!application) return;
    auto& platform = m_Module.platform();
    result = settings::MRegistry(m_Module, platform.registry, platform.strings)
                 .GetHelpFileNameFromRegistry(application->ApplicationKeyName());
  });
  return result;
}

}  // namespace kdr
