// An object that stays alive while any of its own calls is under way: its
// owner's references and each call under way hold it, and the last to let
// go ends it. A host may release the object from inside a call it makes into
// the host; the object then goes when that call has returned.
#pragma once

#include "base/NonCopyable.h"
namespace kdr {

class KeepAlive : public NonCopyable {
 public:
  // A call of the object begins.
  virtual void BeginCall() noexcept = 0;
  // That call ends. The last to let go, once the owner has, destroys the
  // object; holds taken while it is being destroyed are no holds.
  virtual void EndCall() noexcept = 0;

 protected:
  ~KeepAlive() = default;
};

// One call's hold for its scope: the first local of each call into the
// object, so that it is let go last. None (null) holds nothing.
class CallHold {
 public:
  explicit CallHold(KeepAlive* keeper) noexcept : m_Keeper(keeper) {
    if (m_Keeper != nullptr) m_Keeper->BeginCall();
  }
  ~CallHold() {
    if (m_Keeper != nullptr) m_Keeper->EndCall();
  }
  CallHold(const CallHold&) = delete;
  CallHold& operator=(const CallHold&) = delete;

 private:
  KeepAlive* m_Keeper;
};

}  // namespace kdr
