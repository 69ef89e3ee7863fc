// Runs a clean-up step when the scope ends, on every path: for the steps
// that are no handle (a handle has its owner in the Windows kit).
#pragma once

#include <utility>

namespace kdr {

template <class F>
class ScopeGuard {
 public:
  explicit ScopeGuard(F f) : m_F(std::move(f)) {}
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;
  ~ScopeGuard() { m_F(); }

 private:
  F m_F;
};

}  // namespace kdr
