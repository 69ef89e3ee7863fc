// The test program's allocation: the standard one, but for a failure armed
// for one allocation of the thread that armed it.
#include "fakes/FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace kdr::test {
namespace {
thread_local bool t_FailNext = false;
}  // namespace

void FailNextAllocation() { t_FailNext = true; }
bool AllocationFailurePending() { return t_FailNext; }

}  // namespace kdr::test

void* operator new(std::size_t bytes) {
  if (kdr::test::t_FailNext) {
    kdr::test::t_FailNext = false;
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
