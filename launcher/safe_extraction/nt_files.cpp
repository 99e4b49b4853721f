#include "launcher/safe_extraction/nt_files.h"

#include <winternl.h>

#include <cstring>
#include <memory>

#include "runtime/wide_text.h"

namespace launcher {

namespace {

// From the DDK's headers, which the Win32 ones do not carry.
constexpr ULONG RemoteDeviceCharacteristic = 0x00000010;   // FILE_REMOTE_DEVICE
constexpr DEVICE_TYPE NetworkFileSystemDevice = 0x00000014;  // FILE_DEVICE_NETWORK_FILE_SYSTEM
constexpr int FileFsAttributeInformationClass = 5;
constexpr int FileRenameInformationClass = 10;

struct TRenameInformation {
    BOOLEAN ReplaceIfExists;
    HANDLE RootDirectory;
    ULONG FileNameLength;
    WCHAR FileName[1];
};

struct TFsAttributeInformation {
    ULONG FileSystemAttributes;
    LONG MaximumComponentNameLength;
    ULONG FileSystemNameLength;
    WCHAR FileSystemName[64];
};

}  // namespace

TOwnedHandle OpenInFolder(HANDLE folder, const std::wstring& name, const TOpenRequest& request, DWORD& error) {
    UNICODE_STRING objectName;
    objectName.Buffer = const_cast<PWSTR>(name.c_str());
    objectName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, folder, request.Security);
    IO_STATUS_BLOCK status = {};
    HANDLE opened = nullptr;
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
    info.VolumeSerial = read.dwVolumeSerialNumber;
    info.FileIndex = (static_cast<std::uint64_t>(read.nFileIndexHigh) << 32) | read.nFileIndexLow;
    info.Size = (static_cast<std::uint64_t>(read.nFileSizeHigh) << 32) | read.nFileSizeLow;
    return true;
}

bool PathMayBeALink(const std::string& path) {
    std::wstring wide;
    if (!runtime::TryWideFromUtf8(path, wide)) return true;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The native call, not SetFileInformationByHandle: Wine's takes the new name
// as a path of the current folder and ignores the root.
DWORD RenameEntry(HANDLE entry, HANDLE folder, const std::wstring& newName) {
    const std::size_t nameBytes = newName.size() * sizeof(wchar_t);
    const std::size_t size = sizeof(TRenameInformation) + nameBytes;
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]());
    auto* rename = reinterpret_cast<TRenameInformation*>(buffer.get());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = folder;
    rename->FileNameLength = static_cast<ULONG>(nameBytes);
    std::memcpy(rename->FileName, newName.data(), nameBytes);
    IO_STATUS_BLOCK status = {};
    const NTSTATUS result = NtSetInformationFile(entry, &status, rename, static_cast<ULONG>(size),
                                                 static_cast<FILE_INFORMATION_CLASS>(FileRenameInformationClass));
    return NT_SUCCESS(result) ? ERROR_SUCCESS : RtlNtStatusToDosError(result);
}

bool RemoveWhenClosed(HANDLE entry) {
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

std::vector<std::wstring> ListFolder(HANDLE folder) {
    std::vector<std::wstring> names;
    // Whole entries only: a call fills the buffer with as many as fit.
    constexpr DWORD BufferSize = 64 * 1024;
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[BufferSize]);
    FILE_INFO_BY_HANDLE_CLASS query = FileFullDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, query, buffer.get(), BufferSize)) {
        query = FileFullDirectoryInfo;
        for (std::size_t offset = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer.get() + offset);
            const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") names.push_back(name);
            if (entry->NextEntryOffset == 0) break;
            offset += entry->NextEntryOffset;
        }
    }
    return names;
}

bool IsLocalVolumeWithAcls(HANDLE entry, DWORD& error) {
    error = ERROR_SUCCESS;
    IO_STATUS_BLOCK status = {};
    FILE_FS_DEVICE_INFORMATION device = {};
    NTSTATUS result = NtQueryVolumeInformationFile(entry, &status, &device, sizeof device, FileFsDeviceInformation);
    if (!NT_SUCCESS(result)) {
        error = RtlNtStatusToDosError(result);
        return false;
    }
    if ((device.Characteristics & RemoteDeviceCharacteristic) != 0 || device.DeviceType == NetworkFileSystemDevice)
        return false;
    TFsAttributeInformation attributes = {};
    result = NtQueryVolumeInformationFile(entry, &status, &attributes, sizeof attributes,
                                          static_cast<FS_INFORMATION_CLASS>(FileFsAttributeInformationClass));
    // A name longer than the buffer still reports the attributes.
    if (!NT_SUCCESS(result) && result != static_cast<NTSTATUS>(0x80000005L)) {
        error = RtlNtStatusToDosError(result);
        return false;
    }
    return (attributes.FileSystemAttributes & FILE_PERSISTENT_ACLS) != 0;
}

}  // namespace launcher
