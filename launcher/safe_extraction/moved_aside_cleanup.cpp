/*
 * Deletes from a folder moved aside the files whose names and bytes equal those in the given list,
 * then tries to delete the folder itself. One handle serves for a file's type check, size check,
 * comparison and removal, so these steps cannot act on different entries. A step that fails leaves
 * its entry in place, and exceptions end at the public function.
 */
#include "launcher/safe_extraction/moved_aside_cleanup.h"

#include <windows.h>

#include <cstring>
#include <memory>

#include "launcher/safe_extraction/nt_files.h"
#include "runtime/wide_text.h"

namespace launcher {

namespace {

constexpr DWORD CompareChunk = 1 << 20;

// TRUE ignores case, so "SETUP.EXE" matches "Setup.exe", as a Windows file lookup does by default.
bool SameName(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool HoldsExactly(HANDLE file, const TWrittenFile& written) {
    const std::unique_ptr<std::uint8_t[]> chunk(new std::uint8_t[CompareChunk]);
    const auto* expected = static_cast<const std::uint8_t*>(written.Data);
    std::size_t compared = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, chunk.get(), CompareChunk, &read, nullptr)) return false;
        if (read == 0) return compared == written.Size;
        // The length test must come before memcmp: it keeps the comparison inside Data when the
        // file is longer than expected. The subtraction cannot wrap, since compared never passes
        // Size.
        if (read > written.Size - compared || std::memcmp(chunk.get(), expected + compared, read) != 0) return false;
        compared += read;
    }
}

// Opened without write sharing, so the bytes compared stay the bytes removed.
void RemoveIfWrittenByARun(HANDLE folder, const std::string& folderPath, const std::wstring& name,
                           const TWrittenFile& written) {
    DWORD error = ERROR_SUCCESS;
    const TOwnedHandle file =
        OpenInFolder(folder, name, {GENERIC_READ | DELETE, FILE_SHARE_READ, FILE_OPEN, FILE_NON_DIRECTORY_FILE}, error);
    TEntryInfo info;
    if (!file.IsValid() || !QueryEntry(file.Get(), info) || IsLinkOrFolder(info) || info.Size != written.Size) return;
    if (PathMayBeALink(folderPath + '\\' + runtime::Utf8FromWide(name))) return;
    if (HoldsExactly(file.Get(), written)) RemoveWhenClosed(file.Get());
}

void CleanUp(const TExtractionFolder& folder, const std::vector<TWrittenFile>& written) {
    const HANDLE aside = folder.MovedAside();
    TEntryInfo info;
    if (!aside || aside == INVALID_HANDLE_VALUE || !QueryEntry(aside, info)) return;
    // A junction carries the directory attribute as well, so links are tested first; otherwise the
    // link would go on to be listed as a folder.
    if ((info.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        RemoveWhenClosed(aside);
        return;
    }
    if ((info.Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || PathMayBeALink(folder.MovedAsidePath())) return;
    for (const std::wstring& name : ListFolder(aside)) {
        for (const TWrittenFile& file : written) {
            if (SameName(name, runtime::WideFromUtf8(file.Name))) {
                RemoveIfWrittenByARun(aside, folder.MovedAsidePath(), name, file);
                break;
            }
        }
    }
    // Refused while anything is left inside.
    RemoveWhenClosed(aside);
}

}  // namespace

void CleanUpMovedAside(const TExtractionFolder& folder, const std::vector<TWrittenFile>& written) noexcept {
    try {
        CleanUp(folder, written);
    } catch (...) {
        // A name that does not convert, or memory exhausted: what is left stays.
    }
}

}  // namespace launcher
