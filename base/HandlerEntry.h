// The one way into a handler of an object whose host may re-enter it or let
// go of it from inside any call: the call holds the object, is counted, goes
// on only while the object still stands, and runs its body under the guard
// with its location text, in that order.
#pragma once

#include <functional>
#include <string_view>
#include <utility>

#include "base/Failure.h"
#include "base/KeepAlive.h"

namespace kdr {

// The calls under way into an object, nested ones included. When the
// outermost ends, the object settles what a call left for later (parts a
// close let go of, a walker released during a walk).
class CallDepth {
 public:
  explicit CallDepth(std::function<void()> outermostEnded) : m_OutermostEnded(std::move(outermostEnded)) {}
  CallDepth(const CallDepth&) = delete;
  CallDepth& operator=(const CallDepth&) = delete;

  bool Idle() const noexcept { return m_Depth == 0; }

  // One call for its scope.
  class CountedCall {
   public:
    explicit CountedCall(CallDepth& depth) noexcept : m_Depth(depth) { ++m_Depth.m_Depth; }
    ~CountedCall() {
      if (--m_Depth.m_Depth == 0) m_Depth.m_OutermostEnded();
    }
    CountedCall(const CountedCall&) = delete;
    CountedCall& operator=(const CountedCall&) = delete;

   private:
    CallDepth& m_Depth;
  };

 private:
  int m_Depth = 0;
  std::function<void()> m_OutermostEnded;
};

// One handler's call, for its scope: the hold first, so that it is let go
// last (after the count's end, which may drop parts); then the count; then
// whether the handler goes on (the object still stands, and whatever else
// the handler asks first, asked only then).
class HandlerEntry {
 public:
  // keeper null: a call from the object's own code, which its caller holds.
  template <class Ready>
  HandlerEntry(KeepAlive* keeper, CallDepth& depth, Ready&& ready)
      : m_Hold(keeper), m_Counted(depth), m_Entered(std::forward<Ready>(ready)()) {}
  HandlerEntry(const HandlerEntry&) = delete;
  HandlerEntry& operator=(const HandlerEntry&) = delete;

  explicit operator bool() const noexcept { return m_Entered; }

  // The handler's body, once entered, under the guard: a failure is reported
  // once under location. Returns whether the body ran to its end.
  template <class Body>
  bool Guard(FailureSink& sink, std::wstring_view location, Body&& body) const noexcept {
    return m_Entered && Guarded(sink, location, std::forward<Body>(body));
  }

 private:
  CallHold m_Hold;
  CallDepth::CountedCall m_Counted;
  bool m_Entered;
};

}  // namespace kdr
