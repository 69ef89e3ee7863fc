// A way to make one allocation fail, for the failures no port can raise: a
// procedure's own steps, which fail only for want of memory.
#pragma once

namespace kdr::test {

// The next allocation of this thread fails (std::bad_alloc); those after it
// succeed again.
void FailNextAllocation();
// Whether an armed failure is still waiting for its allocation.
bool AllocationFailurePending();

}  // namespace kdr::test
