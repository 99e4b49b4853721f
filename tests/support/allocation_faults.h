// Fault injection for array allocations. A test program that links
// allocation_faults.cpp replaces the program's new[] and delete[] with counting
// ones that can fail on request. The library takes its I/O buffers and the
// decoder's work tables with new[], and nothing else in a decompression does,
// so counting array allocations during one counts exactly those. (Outside it,
// the file streams of the standard library take their buffers with new[] too.)
#pragma once

namespace testsupport {

// Makes the nth array allocation from now fail (nothrow new[] returns null,
// plain new[] throws std::bad_alloc); 0 removes the fault.
void FailArrayAllocation(int nth);
// Array allocations made since the last FailArrayAllocation call.
int ArrayAllocationsMade();
// Array allocations not yet given back.
long LiveArrayAllocations();

}  // namespace testsupport
