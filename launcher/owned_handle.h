// A Win32 handle closed when its owner goes.
#pragma once

#include <windows.h>

#include <utility>

namespace launcher {

class TOwnedHandle {
   public:
    TOwnedHandle() = default;
    explicit TOwnedHandle(HANDLE handle) : Handle(handle) {}
    ~TOwnedHandle() {
        if (IsValid()) CloseHandle(Handle);
    }
    TOwnedHandle(const TOwnedHandle&) = delete;
    TOwnedHandle& operator=(const TOwnedHandle&) = delete;
    TOwnedHandle& operator=(TOwnedHandle&& other) noexcept {
        std::swap(Handle, other.Handle);
        return *this;
    }

    // CreateFileA reports failure as INVALID_HANDLE_VALUE, OpenProcessToken as a null handle.
    bool IsValid() const { return Handle != INVALID_HANDLE_VALUE && Handle != nullptr; }
    HANDLE Get() const { return Handle; }

   private:
    HANDLE Handle = INVALID_HANDLE_VALUE;
};

}  // namespace launcher
