// The command object: owns the dialog and hands the host's command on to the
// dialog's command control.
#include "component/CFileNew.h"

#include "dialog/FFileNew.h"
#include "settings/MRegistry.h"

namespace kdr {

namespace {
void RequireForm(const dialog::FFileNew* form) {
  if (form == nullptr) Raise(err::kObjectNotSet);
}
}  // namespace

CFileNew::CFileNew(Module& module) : module_(module) {
  Guarded(module_, L"kdrFileNew.CFileNew Class_Initialize",
          [&] { m_Form = std::make_unique<dialog::FFileNew>(module_.DialogContext()); });
}

CFileNew::~CFileNew() {
  Guarded(module_, L"kdrFileNew.CFileNew Class_Terminate", [&] {
    module_.ResourceLibs().Free(m_Form.get());
    RequireForm(m_Form.get());
    m_Form->Unload();
  });
}

void CFileNew::Command_Initialize(std::shared_ptr<host::HostCommand> basicCmd) {
  Guarded(module_, L"kdrFileNew.CFileNew Command_Initialize", [&] {
    RequireForm(m_Form.get());
    m_Form->zuCommand1().SetCommand(std::move(basicCmd));
  });
}

std::wstring CFileNew::HelpFileName() {
  std::wstring result;
  Guarded(module_, L"kdrFileNew.CFileNew:HelpFileName", [&] {
    const auto application = module_.CurrentApplication();
    if (!application) return;
    auto& p = module_.platform();
    result = settings::MRegistry(module_, p.registry, p.strings)
                 .GetHelpFileNameFromRegistry(application->ApplicationKeyName());
  });
  return result;
}

}  // namespace kdr
