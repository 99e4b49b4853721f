// Where the objects' memory comes from: a caller's lzh_allocator while a call
// on an object made with one runs (TAllocatorScope, on the calling thread and
// on the worker threads the call starts), else the C++ heap. Each block records
// the allocator it came from in a small header before it, so that it goes back
// there from any thread and after the scope has ended. A caller's alloc and free
// are called one at a time, so an allocator need not be safe for threads.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "lzh.h"

namespace lzh {

// size bytes aligned for any object, or nullptr when the allocator has none.
void* AllocateBlock(std::size_t size) noexcept;
// Gives a block back to the allocator it came from; nullptr is ignored.
void ReleaseBlock(void* block) noexcept;

// Makes `allocator` (nullptr: the C++ heap) the one in force on this thread
// until the scope ends; scopes nest. A thread that serves a call hands the
// caller's allocator on with a scope of its own.
class TAllocatorScope {
   public:
    explicit TAllocatorScope(const lzh_allocator* allocator) noexcept;
    ~TAllocatorScope();
    TAllocatorScope(const TAllocatorScope&) = delete;
    TAllocatorScope& operator=(const TAllocatorScope&) = delete;

   private:
    const lzh_allocator* Previous;
};

// The allocator in force on this thread (nullptr: the C++ heap).
const lzh_allocator* AllocatorInForce() noexcept;

// A base for the classes whose objects come from the allocator in force.
struct TCallerMemory {
    static void* operator new(std::size_t size) {
        void* block = AllocateBlock(size);
        if (block == nullptr) throw std::bad_alloc();
        return block;
    }
    static void operator delete(void* block) noexcept { ReleaseBlock(block); }
};

// The same for the standard containers' elements.
template <class T>
struct TCallerAllocator {
    using value_type = T;
    TCallerAllocator() = default;
    template <class U>
    TCallerAllocator(const TCallerAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        void* block = AllocateBlock(n * sizeof(T));
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t) noexcept { ReleaseBlock(p); }
    template <class U>
    bool operator==(const TCallerAllocator<U>&) const noexcept {
        return true;  // every block knows its own allocator
    }
    template <class U>
    bool operator!=(const TCallerAllocator<U>&) const noexcept {
        return false;
    }
};

template <class T>
using TCallerVector = std::vector<T, TCallerAllocator<T>>;
template <class T>
using TCallerDeque = std::deque<T, TCallerAllocator<T>>;

// Arrays of trivial elements from the allocator in force, left uninitialised.
struct TBlockRelease {
    void operator()(void* block) const noexcept { ReleaseBlock(block); }
};
template <class T>
using TBlockArray = std::unique_ptr<T[], TBlockRelease>;
// An array of count elements, or an empty pointer when memory runs out.
template <class T>
TBlockArray<T> AllocateArray(std::size_t count) noexcept {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) return TBlockArray<T>();
    return TBlockArray<T>(static_cast<T*>(AllocateBlock(count * sizeof(T))));
}

}  // namespace lzh
