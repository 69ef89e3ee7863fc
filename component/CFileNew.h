// The host's File New command object.
#pragma once

#include <memory>
#include <string>

#include "base/KeepAlive.h"
#include "component/Module.h"
#include "host/HostPorts.h"

namespace kdr {
namespace dialog {
class FFileNew;
}

class CFileNew {
 public:
  // Class_Initialize. keeper counts the object (its COM object; none: the
  // caller owns it outright): each operation and each of the dialog's event
  // handlers holds it for its call, so that an object the host releases from
  // inside one of them goes only when the last has returned.
  explicit CFileNew(Module& module, KeepAlive* keeper = nullptr);
  ~CFileNew();  // Class_Terminate
  CFileNew(const CFileNew&) = delete;
  CFileNew& operator=(const CFileNew&) = delete;

  void Command_Initialize(std::shared_ptr<host::HostCommand> basicCmd);
  std::wstring HelpFileName();

  dialog::FFileNew* Form() { return m_Form.get(); }  // for the COM layer and tests

 private:
  Module& m_Module;
  KeepAlive* m_Keeper;
  std::unique_ptr<dialog::FFileNew> m_Form;
};

}  // namespace kdr
