#include "runtime/file_stream.h"

#include "runtime/entry_removal.h"
#include "runtime/errors.h"
#include "runtime/format_text.h"
#include "runtime/string_table.h"
#include "runtime/text_ids.h"

namespace runtime {

std::string CreateErrorMessage(const std::string& fileName) {
    return FormatText(LoadResString(SFCreateError), {fileName});
}

// The old entry is removed and a new file made with CREATE_NEW, rather than
// the old one emptied with CREATE_ALWAYS: the old entry may be a link, which
// CREATE_ALWAYS would write through, and CREATE_NEW fails on any entry that
// stayed or reappeared, a link included, since it never opens an existing one.
// A new file also takes its protection from its folder, not from the old file.
TFileStream::TFileStream(const std::string& fileName) {
    RemoveFileOrLink(fileName);
    Handle = CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (Handle == INVALID_HANDLE_VALUE) throw EFCreateError(CreateErrorMessage(fileName));
}

void TFileStream::WriteBuffer(const void* data, std::size_t size) {
    DWORD written = 0;
    // A 32-bit process cannot hold a block larger than a DWORD counts.
    const DWORD count = static_cast<DWORD>(size);
    if (!WriteFile(Handle, data, count, &written, nullptr)) written = 0;
    if (written != count) throw EWriteError(LoadResString(SWriteError));
}

}  // namespace runtime
