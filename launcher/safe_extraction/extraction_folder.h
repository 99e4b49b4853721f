// The extraction folder of an elevated run: a new folder of this run's own,
// Inst-<32 random hexadecimal digits>, in the machine's temporary folder, and
// inside it the folder Inst-Setup_Brivante12_Win64, where the setup engine
// expects to find itself, and the folder Temp for the engine's temporary
// files. Each is created with its protection in the same step
// as its handle, so no other handle to it predates the protection and nobody
// unelevated can add, change or remove an entry; a name that exists already is
// never opened. Everything inside is created relative to the inner folder's
// handle; the handles are held, without delete sharing, for as long as the
// setup engine or anything it started runs, so no folder can be renamed
// away or replaced.
#pragma once

#include <string>

#include "launcher/common/owned_handle.h"
#include "launcher/common/paths.h"
#include "launcher/safe_extraction/base_folder.h"

namespace launcher {

class TExtractionFolder {
   public:
    // Creates the run's folder under a new random name (another one when the
    // name exists) and the extraction folder and Temp inside it. Raises
    // EUnsafeExtractionError when names keep being taken, or when Temp cannot
    // be created in the new folder. When the run's folder cannot be created
    // for another reason (no right to create in the base), the object holds
    // no folder and CreateFile fails.
    explicit TExtractionFolder(const TBaseFolder& base);

    // The extraction folder's path as UTF-8, without a trailing backslash.
    const std::string& Path() const { return FolderPath; }
    std::string PathOf(const std::string& fileName) const { return WithTrailingBackslash(FolderPath) + fileName; }
    HANDLE Get() const { return Folder.Get(); }
    // The run's own folder in the base, which holds the extraction folder.
    const std::wstring& RunFolderName() const { return RunName; }
    HANDLE RunFolder() const { return Run.Get(); }
    // The run's folder's path as UTF-8.
    std::string RunFolderPath() const;
    // The path of the folder for the engine's temporary files, as UTF-8.
    std::string TemporaryFolderPath() const { return RunFolderPath() + "\\" + TemporaryFolderName; }

    // Creates the file anew inside the folder, owned by the Administrators, for
    // reading and writing with no sharing (and deleting when `deletable`).
    // Raises EFCreateError naming the file's path.
    TOwnedHandle CreateFile(const std::string& fileName, bool deletable = false) const;
    // Opens an existing file inside the folder, never through a link; an
    // invalid handle when there is none, with the reason in `error` where
    // given (ERROR_FILE_NOT_FOUND for a link or a folder of that name).
    TOwnedHandle OpenFile(const std::string& fileName, ACCESS_MASK access, ULONG share) const;
    TOwnedHandle OpenFile(const std::string& fileName, ACCESS_MASK access, ULONG share, DWORD& error) const;

    // Gives the started process its own handles to the folders, so that the
    // hold lasts as long as the process does, even when this one is ended by
    // force. Raises EUnsafeExtractionError.
    void HandOverTo(HANDLE process) const;

    // Once nothing uses the run any more: closes the handles to the folders,
    // so that the run's folder can be removed.
    void Release();

   private:
    static constexpr const char* TemporaryFolderName = "Temp";

    std::wstring RunName;
    std::string FolderPath;
    TOwnedHandle Run;
    TOwnedHandle Folder;
    TOwnedHandle Temporary;
};

}  // namespace launcher
