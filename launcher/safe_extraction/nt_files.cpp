/*
 * Works on file system entries through open handles: it opens or creates them relative to a
 * folder's handle, reads what identifies them, marks them for deletion, lists names and classifies
 * volumes. PathMayBeALink is the exception and asks by path. Functions with an `error` parameter
 * turn NT status codes into Win32 error numbers; the others report a plain failure or end early.
 * Deletion comes in two kinds: RemoveWhenClosed gives up the name as early as the system allows,
 * while MarkForRemovalOnClose waits for the last handle and can be undone.
 */
#include "launcher/safe_extraction/nt_files.h"

#include <winternl.h>

#include <cstring>
#include <memory>

#include "runtime/wide_text.h"

// Not declared by the Win32 headers; exported by ntdll since Windows NT.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PVOID apcRoutine, PVOID apcContext,
                                               PIO_STATUS_BLOCK status, PVOID information, ULONG length,
                                               FILE_INFORMATION_CLASS informationClass, BOOLEAN returnSingleEntry,
                                               PUNICODE_STRING fileName, BOOLEAN restartScan);

namespace launcher {

namespace {

// From the DDK's headers, which the Win32 ones do not carry.
constexpr ULONG RemovableMediaCharacteristic = 0x00000001;  // FILE_REMOVABLE_MEDIA
constexpr ULONG RemoteDeviceCharacteristic = 0x00000010;    // FILE_REMOTE_DEVICE
constexpr DEVICE_TYPE DiskDevice = 0x00000007;              // FILE_DEVICE_DISK
constexpr DEVICE_TYPE DiskFileSystemDevice = 0x00000008;    // FILE_DEVICE_DISK_FILE_SYSTEM
constexpr int FileFsAttributeInformationClass = 5;
constexpr int FileNamesInformationClass = 12;
constexpr NTSTATUS BufferOverflowStatus = static_cast<NTSTATUS>(0x80000005L);  // STATUS_BUFFER_OVERFLOW
// FileDispositionInfoEx and its flags (Windows 10 1607 and later).
constexpr int FileDispositionInfoExClass = 21;
constexpr DWORD DispositionDelete = 0x1;
constexpr DWORD DispositionPosixSemantics = 0x2;
constexpr DWORD DispositionIgnoreReadOnly = 0x10;

// Field order and sizes must match what the system writes for this information class. The fixed 64
// characters leave room for the file system's name, though only the flags are used.
struct TFsAttributeInformation {
    ULONG FileSystemAttributes;
    LONG MaximumComponentNameLength;
    ULONG FileSystemNameLength;
    WCHAR FileSystemName[64];
};

// FileName is just the start of a name that runs on past the struct. FileNameLength counts bytes,
// and no null ends the name.
struct TNamesInformation {
    ULONG NextEntryOffset;
    ULONG FileIndex;
    ULONG FileNameLength;
    WCHAR FileName[1];
};

// The result points into `text`, which must outlive it and stay unchanged. Length counts bytes, so
// a name of 5 characters gives 10; as a USHORT it can describe at most 32767 characters.
UNICODE_STRING AsUnicodeString(const std::wstring& text) {
    UNICODE_STRING result;
    result.Buffer = const_cast<PWSTR>(text.c_str());
    result.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    result.MaximumLength = result.Length;
    return result;
}

}  // namespace

TOwnedHandle OpenInFolder(HANDLE folder, const std::wstring& name, const TOpenRequest& request, DWORD& error) {
    UNICODE_STRING objectName = AsUnicodeString(name);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, folder, request.Security);
    IO_STATUS_BLOCK status = {};
    HANDLE opened = nullptr;
    // FILE_SYNCHRONOUS_IO_NONALERT makes later reads and listings on the handle finish before they
    // return, and NtCreateFile accepts it only together with SYNCHRONIZE. Both are added here, so
    // callers need not ask for them.
    const NTSTATUS result = NtCreateFile(&opened, request.Access | SYNCHRONIZE, &attributes, &status, nullptr,
                                         FILE_ATTRIBUTE_NORMAL, request.Share, request.Disposition,
                                         request.Options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT,
                                         nullptr, 0);
    if (!NT_SUCCESS(result)) {
        error = RtlNtStatusToDosError(result);
        return TOwnedHandle();
    }
    error = ERROR_SUCCESS;
    return TOwnedHandle(opened);
}

bool QueryEntry(HANDLE entry, TEntryInfo& info) {
    BY_HANDLE_FILE_INFORMATION read = {};
    if (!GetFileInformationByHandle(entry, &read)) return false;
    info.Attributes = read.dwFileAttributes;
    // The size comes as two 32-bit halves and the cast must precede the shift: high 1 and low 5
    // give 4294967301.
    info.Size = (static_cast<std::uint64_t>(read.nFileSizeHigh) << 32) | read.nFileSizeLow;
    FILE_ID_INFO id = {};
    if (GetFileInformationByHandleEx(entry, FileIdInfo, &id, sizeof id)) {
        info.VolumeSerial = id.VolumeSerialNumber;
        std::memcpy(info.FileId.data(), id.FileId.Identifier, info.FileId.size());
        info.HasLongFileId = true;
        return true;
    }
    info.VolumeSerial = read.dwVolumeSerialNumber;
    // The index fills only 8 of the 16 bytes. The rest must be zero, because IsSameEntry compares
    // the whole array and `info` may hold an earlier result. HasLongFileId keeps an index from
    // ever matching a long ID.
    info.FileId = {};
    const std::uint64_t index = (static_cast<std::uint64_t>(read.nFileIndexHigh) << 32) | read.nFileIndexLow;
    std::memcpy(info.FileId.data(), &index, sizeof index);
    info.HasLongFileId = false;
    return true;
}

bool PathMayBeALink(const std::string& path) {
    std::wstring wide;
    // Doubt counts as a link: a path that does not convert or cannot be queried gives true, so a
    // caller that removes only what is no link leaves it alone.
    if (!runtime::TryWideFromUtf8(path, wide)) return true;
    const DWORD attributes = GetFileAttributesW((L"\\\\?\\" + wide).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool QueryNewestTime(HANDLE entry, std::uint64_t& newest) {
    FILE_BASIC_INFO basic = {};
    if (!GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic)) return false;
    const auto creation = static_cast<std::uint64_t>(basic.CreationTime.QuadPart);
    const auto written = static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart);
    // Neither time is enough alone: a copied file usually keeps its old write time but gets a new
    // creation time, while a file changed later has the newer write time.
    newest = creation > written ? creation : written;
    return true;
}

bool MarkForRemovalOnClose(HANDLE entry) {
    // Without DispositionPosixSemantics the name stays until the last handle to the entry closes,
    // not merely this one.
    FILE_DISPOSITION_INFO_EX onClose = {DispositionDelete | DispositionIgnoreReadOnly};
    if (SetFileInformationByHandle(entry, static_cast<FILE_INFO_BY_HANDLE_CLASS>(FileDispositionInfoExClass), &onClose,
                                   sizeof onClose))
        return true;
    // Before Windows 10 1809 (and under Wine) a read-only file must lose the attribute first.
    FILE_BASIC_INFO basic = {};
    if (GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        // Attributes are set as a whole, so the others are carried over: 0x21 (archive and
        // read-only) becomes 0x20. For 0x01 alone nothing is left, and a 0 would mean "leave
        // unchanged", keeping the file read-only; hence the replacement below.
        const DWORD others = basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        // Zero times stay as they are; FILE_ATTRIBUTE_NORMAL stands for no attribute at all.
        FILE_BASIC_INFO cleared = {};
        cleared.FileAttributes = others != 0 ? others : FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(entry, FileBasicInfo, &cleared, sizeof cleared)) return false;
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool UnmarkForRemoval(HANDLE entry) {
    // FALSE withdraws a pending deletion, whichever of the two calls in MarkForRemovalOnClose set
    // it.
    FILE_DISPOSITION_INFO disposition = {FALSE};
    return SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool RemoveWhenClosed(HANDLE entry) {
    // POSIX semantics take the name away at once, even while another opener
    // that shares deleting keeps the file, so its folder can go right after.
    FILE_DISPOSITION_INFO_EX immediate = {DispositionDelete | DispositionPosixSemantics | DispositionIgnoreReadOnly};
    if (SetFileInformationByHandle(entry, static_cast<FILE_INFO_BY_HANDLE_CLASS>(FileDispositionInfoExClass),
                                   &immediate, sizeof immediate))
        return true;
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

void ForEachName(HANDLE folder, const std::wstring& pattern, const std::function<bool(const std::wstring&)>& visit) {
    // Whole entries only: a call fills the buffer with as many as fit.
    constexpr ULONG BufferSize = 16 * 1024;
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[BufferSize]);
    UNICODE_STRING mask = AsUnicodeString(pattern);
    // Only the first call restarts the listing, so it begins at the first entry even if the handle
    // was listed before. Later calls go on where the previous one ended.
    for (BOOLEAN restart = TRUE;; restart = FALSE) {
        IO_STATUS_BLOCK status = {};
        const NTSTATUS result = NtQueryDirectoryFile(
            folder, nullptr, nullptr, nullptr, &status, buffer.get(), BufferSize,
            static_cast<FILE_INFORMATION_CLASS>(FileNamesInformationClass), FALSE, pattern.empty() ? nullptr : &mask,
            restart);
        // No more entries, none that match, or a listing that cannot be read: what was read stands.
        if (!NT_SUCCESS(result) || status.Information == 0) return;
        for (std::size_t offset = 0;;) {
            const auto* entry = reinterpret_cast<const TNamesInformation*>(buffer.get() + offset);
            const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            // A false from `visit` ends the whole listing, not just this buffer.
            if (name != L"." && name != L".." && !visit(name)) return;
            // Zero marks the last entry in this buffer, not the end of the folder; the outer loop
            // then asks for more. Other offsets count from the current entry, not from the start
            // of the buffer.
            if (entry->NextEntryOffset == 0) break;
            offset += entry->NextEntryOffset;
        }
    }
}

std::vector<std::wstring> ListFolder(HANDLE folder, const std::wstring& pattern, std::size_t limit) {
    std::vector<std::wstring> names;
    // The visitor tests the limit only after adding a name, so a limit of 0 would still return
    // one. With a limit of 2, the first name gives 1 < 2 and goes on, the second gives 2 < 2 and
    // stops.
    if (limit == 0) return names;
    ForEachName(folder, pattern, [&](const std::wstring& name) {
        names.push_back(name);
        return names.size() < limit;
    });
    return names;
}

bool IsLocalFixedVolumeWithAcls(HANDLE entry, DWORD& error) {
    error = ERROR_SUCCESS;
    IO_STATUS_BLOCK status = {};
    FILE_FS_DEVICE_INFORMATION device = {};
    NTSTATUS result = NtQueryVolumeInformationFile(entry, &status, &device, sizeof device, FileFsDeviceInformation);
    if (!NT_SUCCESS(result)) {
        error = RtlNtStatusToDosError(result);
        return false;
    }
    // A volume refused for its kind leaves `error` at ERROR_SUCCESS, which lets a caller tell an
    // unsuitable volume from one that could not be asked.
    if (device.DeviceType != DiskDevice && device.DeviceType != DiskFileSystemDevice) return false;
    if ((device.Characteristics & (RemoteDeviceCharacteristic | RemovableMediaCharacteristic)) != 0) return false;
    TFsAttributeInformation attributes = {};
    result = NtQueryVolumeInformationFile(entry, &status, &attributes, sizeof attributes,
                                          static_cast<FS_INFORMATION_CLASS>(FileFsAttributeInformationClass));
    // A name longer than the buffer still reports the attributes.
    if (!NT_SUCCESS(result) && result != BufferOverflowStatus) {
        error = RtlNtStatusToDosError(result);
        return false;
    }
    return (attributes.FileSystemAttributes & FILE_PERSISTENT_ACLS) != 0;
}

}  // namespace launcher
