// Everything the component reaches outside itself, handed in once: the host
// pieces and the OS services. The DLL wires the Windows adapters; tests wire
// fakes.
#pragma once

#include <string>

#include "browser/ShellPort.h"
#include "dialog/DesktopPort.h"
#include "dialog/DialogWindow.h"
#include "dialog/FileSystemPort.h"
#include "host/HostPorts.h"
#include "settings/FontPort.h"
#include "settings/RegistryPort.h"
#include "settings/StringResourcePort.h"

namespace kdr {

struct Platform {
  host::HostPlatform& host;
  settings::Registry& registry;
  settings::StringResources& strings;
  settings::FontServices& fonts;
  dialog::FileSystem& files;
  browser::ShellFactory& shells;
  dialog::Desktop& desktop;
  dialog::DialogFactory& dialogs;
  std::wstring componentFolder;  // the folder that holds the component's file
};

}  // namespace kdr
