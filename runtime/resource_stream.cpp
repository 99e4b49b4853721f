/*
 * Locates a resource in a module and hands its bytes to a file stream without an intermediate
 * copy.
 */
#include "runtime/resource_stream.h"

#include "runtime/errors.h"
#include "runtime/format_text.h"
#include "runtime/string_table.h"
#include "runtime/text_ids.h"

namespace runtime {

namespace {

// Inlined so that the address EResNotFound records lies in the constructor that failed, not in
// this helper.
[[noreturn]] __attribute__((always_inline)) inline void RaiseNotFound(const std::string& name) {
    throw EResNotFound(FormatText(LoadResString(SResNotFound), {name}));
}

}  // namespace

TResourceStream::TResourceStream(HINSTANCE instance, const std::string& name, const std::string& type) {
    const HRSRC found = FindResourceA(instance, name.c_str(), type.c_str());
    // Raising here leaves the object unconstructed, so its destructor does not run and
    // FreeResource is not called.
    if (!found) RaiseNotFound(name);
    Loaded = LoadResource(instance, found);
    if (!Loaded) RaiseNotFound(name);
    Length = SizeofResource(instance, found);
    Data = LockResource(Loaded);
}

void TResourceStream::SaveToStream(TFileStream& stream) const {
    if (Length != 0) stream.WriteBuffer(Data, Length);
}

}  // namespace runtime
