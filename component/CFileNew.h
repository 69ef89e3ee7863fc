// The host's File New command object.
#pragma once

#include <memory>
#include <string>

#include "component/Module.h"
#include "host/HostPorts.h"

namespace kdr {
namespace dialog {
class FFileNew;
}

class CFileNew {
 public:
  explicit CFileNew(Module& module);  // Class_Initialize
  ~CFileNew();                        // Class_Terminate
  CFileNew(const CFileNew&) = delete;
  CFileNew& operator=(const CFileNew&) = delete;

  void Command_Initialize(std::shared_ptr<host::HostCommand> basicCmd);
  std::wstring HelpFileName();

  dialog::FFileNew* Form() { return m_Form.get(); }  // for the COM layer and tests

 private:
  Module& m_Module;
  std::unique_ptr<dialog::FFileNew> m_Form;
};

}  // namespace kdr
