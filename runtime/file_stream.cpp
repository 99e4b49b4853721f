#include "runtime/file_stream.h"

#include "runtime/errors.h"
#include "runtime/format_text.h"
#include "runtime/string_table.h"
#include "runtime/text_ids.h"

namespace runtime {

std::string CreateErrorMessage(const std::string& fileName) {
    return FormatText(LoadResString(SFCreateError), {fileName});
}

void TFileStream::WriteBuffer(const void* data, std::size_t size) {
    DWORD written = 0;
    // A 32-bit process cannot hold a block larger than a DWORD counts.
    const DWORD count = static_cast<DWORD>(size);
    if (!WriteFile(Handle, data, count, &written, nullptr)) written = 0;
    if (written != count) throw EWriteError(LoadResString(SWriteError));
}

}  // namespace runtime
