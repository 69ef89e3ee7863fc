// The dialog's control ids, fixed by the host contract so that hosts, tests
// and accessibility tools can find the controls.
#pragma once

namespace kdr {

enum class Control : int {
  Form = 0,  // the dialog itself (its caption)
  cmdOK = 101,
  cmdCancel = 102,
  cmdSetAsDefault = 103,
  cmdHelp = 104,
  lblTemplates = 105,
  TreeView1 = 106,
};

}  // namespace kdr
