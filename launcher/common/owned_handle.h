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
    TOwnedHandle(TOwnedHandle&& other) noexcept : Handle(std::exchange(other.Handle, INVALID_HANDLE_VALUE)) {}
    TOwnedHandle& operator=(TOwnedHandle&& other) noexcept {
        std::swap(Handle, other.Handle);
        return *this;
    }

    // CreateFileW reports failure as INVALID_HANDLE_VALUE, NtCreateFile and OpenProcessToken as a null handle.
    bool IsValid() const { return Handle != INVALID_HANDLE_VALUE && Handle != nullptr; }
    HANDLE Get() const { return Handle; }
    // Gives the handle to a new owner.
    HANDLE Release() { return std::exchange(Handle, INVALID_HANDLE_VALUE); }

   private:
    HANDLE Handle = INVALID_HANDLE_VALUE;
};

}  // namespace launcher
