// Read-only access to a resource of the running executable, in place: the
// bytes stay where the system mapped them with the image.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "runtime/file_stream.h"

namespace runtime {

class TResourceStream {
   public:
    // Finds and loads the resource of the given type and name in the module;
    // Windows compares both without regard to case. Raises EResNotFound
    // naming `name` as given.
    TResourceStream(HINSTANCE instance, const std::string& name, const std::string& type);
    ~TResourceStream() { FreeResource(Loaded); }
    TResourceStream(const TResourceStream&) = delete;
    TResourceStream& operator=(const TResourceStream&) = delete;

    // Writes the whole resource to the stream in one write; nothing for an empty one.
    void SaveToStream(TFileStream& stream) const;

    // The bytes in place in the loaded image, valid while the module is loaded.
    const void* Bytes() const { return Data; }
    std::size_t Size() const { return Length; }

   private:
    HGLOBAL Loaded = nullptr;
    const void* Data = nullptr;
    std::size_t Length = 0;
};

}  // namespace runtime
