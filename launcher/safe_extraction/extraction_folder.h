// The extraction folder of an elevated run: always a new, empty folder that
// this run created with its protection in the same step as its handle, so no
// other handle to it predates the protection and nobody unelevated can add,
// change or remove an entry. Everything inside is created relative to that
// handle; the handle is held, without delete sharing, until the setup engine
// takes it over, so the folder cannot be renamed away or replaced.
#pragma once

#include <string>

#include "launcher/owned_handle.h"
#include "launcher/paths.h"
#include "launcher/safe_extraction/temp_folder.h"

namespace launcher {

class TExtractionFolder {
   public:
    // Moves whatever entry bears the folder's name (a folder, a link, a file)
    // aside by handle to a unique name beside it, never following it or looking
    // inside; then creates the folder. Raises EUnsafeExtractionError when an
    // entry cannot be moved aside (it is in use) or keeps coming back. When
    // the folder cannot be created for another reason (no right to create in
    // the temporary folder), the object holds no folder and CreateFile fails.
    TExtractionFolder(const TTempFolder& temp, const std::string& name);

    // The folder's path as UTF-8, without a trailing backslash.
    const std::string& Path() const { return FolderPath; }
    std::string PathOf(const std::string& fileName) const { return WithTrailingBackslash(FolderPath) + fileName; }
    HANDLE Get() const { return Folder.Get(); }

    // Creates the file anew inside the folder, owned by the Administrators, for
    // reading and writing with no sharing (and deleting when `deletable`).
    // Raises EFCreateError naming the file's path.
    TOwnedHandle CreateFile(const std::string& fileName, bool deletable = false) const;
    // Opens an existing file inside the folder, never through a link; an
    // invalid handle when there is none.
    TOwnedHandle OpenFile(const std::string& fileName, ACCESS_MASK access, ULONG share) const;

    // Gives the started process its own handle to the folder, so that the hold
    // lasts as long as the process does. Raises EUnsafeExtractionError.
    void HandOverTo(HANDLE process) const;

    // What the run moved aside, held by handle for the clean-up; invalid when nothing.
    HANDLE MovedAside() const { return Earlier.Get(); }
    const std::string& MovedAsidePath() const { return EarlierPath; }

   private:
    void MoveAsideWhatIsThere(const TTempFolder& temp, const std::wstring& name);

    std::string FolderPath;
    TOwnedHandle Folder;
    TOwnedHandle Earlier;
    std::string EarlierPath;
};

}  // namespace launcher
