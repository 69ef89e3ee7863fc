// The COM boundary: no exception crosses it. A member runs its body through
// Boundary with the policy of its caller, which says what a failure that
// reaches the boundary becomes.
#pragma once

#include <utility>

#include "base/Failure.h"
#include "base/win32/WinApi.h"

namespace kdr::win32 {

// A policy gives Enter() (run before the body) and Failed() (run inside the
// catch block, so that it may look at the exception in flight) that answers
// the call's HRESULT. Both are noexcept.
template <class Policy, class Body>
HRESULT Boundary(const Policy& policy, Body&& body) noexcept {
  policy.Enter();
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return policy.Failed();
  }
}

// A failure becomes an HRESULT and nothing else: E_OUTOFMEMORY for bad_alloc,
// the number of a Failure that is a failed HRESULT as it is, E_FAIL for
// anything else; the thread's error information is neither set nor cleared.
// For the plumbing (class factories, creation, event sinks) and the
// component's own members, whose body answers S_OK because the core reports
// its failures itself: only what escapes the core (the COM layer's own
// allocations) reaches this.
struct HresultOnly {
  void Enter() const noexcept {}
  HRESULT Failed() const noexcept;
};

// An automation error, as the host platform's servers answer their callers:
// a failed HRESULT as it is, an automation run-time number n as 0x800A0000 + n,
// anything else E_FAIL; the details go in the thread's error information
// (which the type library's Invoke hands a late-bound caller as EXCEPINFO).
// Out of memory is run-time number 7, any other exception 51. A call that
// succeeds leaves no stale error information behind.
struct AutomationError {
  REFIID iid;             // the interface the member belongs to
  const wchar_t* source;  // for a failure that names no source of its own (or the component's)
  void Enter() const noexcept { ::SetErrorInfo(0, nullptr); }
  HRESULT Failed() const noexcept;
};

// The HRESULT of an automation error for a failure (see AutomationError).
HRESULT HresultOf(const FailureDetails& failure) noexcept;

// Sets the thread's error information from a failure; source stands in for
// a failure that names none of its own (or the component's).
void SetErrorInfoFrom(const FailureDetails& failure, REFIID iid, const wchar_t* source) noexcept;

}  // namespace kdr::win32
