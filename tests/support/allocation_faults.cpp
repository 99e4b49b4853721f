// The replacement array allocation functions behind allocation_faults.h. They
// take memory from malloc and give it back with free, so that all the array
// forms agree with each other (and sanitizers see matching pairs).
#include "support/allocation_faults.h"

#include <cstdlib>
#include <new>

namespace {

struct TArrayAllocations {
    int Made = 0;
    int FailingOne = 0;  // 1-based among those made since it was set; 0 for none
    long Live = 0;
};

TArrayAllocations Allocations;

void* Allocate(std::size_t size) {
    if (++Allocations.Made == Allocations.FailingOne) return nullptr;
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) ++Allocations.Live;
    return p;
}

void Release(void* p) {
    if (p == nullptr) return;
    --Allocations.Live;
    std::free(p);
}

}  // namespace

namespace testsupport {

void FailArrayAllocation(int nth) {
    Allocations.Made = 0;
    Allocations.FailingOne = nth;
}

int ArrayAllocationsMade() { return Allocations.Made; }

long LiveArrayAllocations() { return Allocations.Live; }

}  // namespace testsupport

void* operator new[](std::size_t size) {
    void* p = Allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
