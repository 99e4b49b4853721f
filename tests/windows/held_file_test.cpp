/*
 * Checks how THeldFile takes hold of a file that was written earlier. Written creates a file and
 * records its identity, and THeldFile is then given the folder, a name and that identity. It must
 * refuse anything but the same file, and while it lives it must keep other openers from changing
 * or deleting the file.
 */
#include "launcher/safe_extraction/held_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "launcher/safe_extraction/safety_error.h"
#include "support/wide_paths.h"
#include "test_base.h"

namespace {

HANDLE OpenFor(const std::string& path, DWORD access, DWORD sharing) {
    return CreateFileW(testsupport::Wide(path).c_str(), access, sharing, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The file as the unpacking leaves it: created in the folder, identity read from the writer's handle.
launcher::TEntryInfo Written(const launcher::TExtractionFolder& folder, const std::string& name) {
    // The handle is local to this function, so only the recorded identity links the file to the
    // later THeldFile.
    const launcher::TOwnedHandle file = folder.CreateFile(name);
    launcher::TEntryInfo info;
    EXPECT_TRUE(launcher::QueryEntry(file.Get(), info));
    return info;
}

TEST(THeldFile, OthersMayReadButNotWriteOrDeleteWhileItIsHeld) {
    const testsupport::TTestBase base("\u674e\u5c0f\u9f8d");
    const launcher::TExtractionFolder folder(base.Open());
    const std::string path = folder.PathOf("Setup.exe");
    const launcher::TEntryInfo written = Written(folder, "Setup.exe");
    {
        const launcher::THeldFile held(folder, "Setup.exe", written);
        const HANDLE reader = OpenFor(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
        EXPECT_NE(reader, INVALID_HANDLE_VALUE);
        CloseHandle(reader);
        EXPECT_EQ(OpenFor(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE), INVALID_HANDLE_VALUE);
        EXPECT_FALSE(DeleteFileW(testsupport::Wide(path).c_str()));
    }
    // The same delete succeeds once the holder is gone, which shows that the refusal above came
    // from the hold.
    EXPECT_TRUE(DeleteFileW(testsupport::Wide(path).c_str()));
}

TEST(THeldFile, AnotherFileThanTheOneWrittenStopsTheRun) {
    const testsupport::TTestBase base("held");
    const launcher::TExtractionFolder folder(base.Open());
    const launcher::TEntryInfo written = Written(folder, "Setup.exe");
    const launcher::TEntryInfo other = Written(folder, "Other.exe");
    // Other.exe is an ordinary file made the same way; only its identity differs from the one
    // passed in.
    EXPECT_THROW(launcher::THeldFile(folder, "Other.exe", written), launcher::EUnsafeExtractionError);
    EXPECT_THROW(launcher::THeldFile(folder, "Absent.exe", written), launcher::EUnsafeExtractionError);
    testsupport::MakeFolder(folder.PathOf("Folder.exe"));
    // A folder under the expected name is refused too, not just another file or a missing one.
    EXPECT_THROW(launcher::THeldFile(folder, "Folder.exe", other), launcher::EUnsafeExtractionError);
}

}  // namespace
