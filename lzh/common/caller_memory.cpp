#include "lzh/common/caller_memory.h"

#include <mutex>

namespace lzh {

namespace {

// The header before each block: the allocator it came from (a copy, since the
// object that held the caller's may be gone before its last block), rounded up
// so that the block after it keeps the strictest alignment.
struct THeader {
    lzh_allocator From;
    bool FromCaller;
};
constexpr std::size_t Alignment = alignof(std::max_align_t);
constexpr std::size_t HeaderSize = (sizeof(THeader) + Alignment - 1) / Alignment * Alignment;

thread_local const lzh_allocator* InForce = nullptr;

// Held around every call of a caller's alloc or free: an encoder's worker
// threads take and give back blocks while the calling thread does. Recursive,
// so that an allocator that itself makes an object of the library goes on working.
std::recursive_mutex CallerCalls;

}  // namespace

void* AllocateBlock(std::size_t size) noexcept {
    if (size > static_cast<std::size_t>(-1) - HeaderSize) return nullptr;
    const lzh_allocator* caller = InForce;
    void* raw = nullptr;
    if (caller != nullptr) {
        const std::lock_guard<std::recursive_mutex> guard(CallerCalls);
        raw = caller->alloc(caller->opaque, HeaderSize + size);
    } else {
        // The C++ heap's array form, the one that ReleaseBlock's delete[] pairs
        // with in a program that replaces it (the nothrow form need not be replaced too).
        try {
            raw = ::operator new[](HeaderSize + size);
        } catch (const std::bad_alloc&) {
            raw = nullptr;
        }
    }
    if (raw == nullptr) return nullptr;
    ::new (raw) THeader{caller != nullptr ? *caller : lzh_allocator{}, caller != nullptr};
    return static_cast<unsigned char*>(raw) + HeaderSize;
}

void ReleaseBlock(void* block) noexcept {
    if (block == nullptr) return;
    void* raw = static_cast<unsigned char*>(block) - HeaderSize;
    const THeader header = *static_cast<THeader*>(raw);
    if (header.FromCaller) {
        const std::lock_guard<std::recursive_mutex> guard(CallerCalls);
        header.From.free(header.From.opaque, raw);
    } else {
        ::operator delete[](raw);
    }
}

TAllocatorScope::TAllocatorScope(const lzh_allocator* allocator) noexcept : Previous(InForce) { InForce = allocator; }

TAllocatorScope::~TAllocatorScope() { InForce = Previous; }

const lzh_allocator* AllocatorInForce() noexcept { return InForce; }

}  // namespace lzh
