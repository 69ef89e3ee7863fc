// Wires the Windows adapters into the component's module.
#include "component/win32/Win32Platform.h"

#include "browser/win32/Win32Browser.h"
#include "base/win32/ThisModule.h"
#include "dialog/win32/Win32Desktop.h"
#include "dialog/win32/Win32Dialog.h"
#include "dialog/win32/Win32FileSystem.h"
#include "host/win32/Win32Host.h"
#include "settings/win32/Win32Settings.h"

namespace kdr::win32 {

namespace {

struct Adapters {
  host::win32::Win32HostPlatform host;
  settings::win32::Win32Registry registry;
  settings::win32::Win32StringResources strings;
  settings::win32::Win32FontServices fonts;
  dialog::win32::Win32FileSystem files;
  browser::win32::Win32ShellFactory shells;
  dialog::win32::Win32Desktop desktop;
  dialog::win32::Win32DialogFactory dialogs;
};

struct Component {
  Adapters adapters;
  Module module{Platform{adapters.host, adapters.registry, adapters.strings, adapters.fonts, adapters.files,
                         adapters.shells, adapters.desktop, adapters.dialogs, ThisModuleFolder()}};
};

// The one instance per loaded DLL: what the module-wide state lives in.
std::unique_ptr<Component>& Instance() {
  static std::unique_ptr<Component>* instance = new std::unique_ptr<Component>();  // never destroyed at unload
  return *instance;
}

}  // namespace

Module& ComponentModule() {
  auto& instance = Instance();
  if (!instance) instance = std::make_unique<Component>();
  return instance->module;
}

void ReleaseComponentModule() noexcept { Instance().reset(); }

}  // namespace kdr::win32
