// Runs a clean-up step when the scope ends, on every path: for the steps
// that are no handle (a handle has its owner in the Windows kit).
#pragma once

#include <utility>

namespace kdr {

template <class F>
class ScopeGuard {
 public:
  explicit ScopeGuard(F f) : f_(std::move(f)) {}
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;
  ~ScopeGuard() { f_(); }

 private:
  F f_;
};

}  // namespace kdr
