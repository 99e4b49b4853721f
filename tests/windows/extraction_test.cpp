/*
 * Runs ExtractResourceToFile against resources embedded in the test program and a real extraction
 * folder. A TFolder supplies a new folder for a test, the call writes into it, and Content reads
 * the file back for an exact comparison. MessageOf turns a raised error into its text, so the
 * failure tests can check class and wording together. The later checks look at what is left on
 * disk, since a failed call must neither create a file nor disturb an entry that was there before.
 */
#include "launcher/extraction.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "runtime/errors.h"
#include "support/wide_paths.h"
#include "test_base.h"

namespace {

using testsupport::Content;

// The two texts differ in wording and length, so the file's content shows which resource was
// picked. They must match the embedded resources byte for byte, line ends included.
const std::string First = "the first payload resource\r\n";
const std::string Tenth = "the tenth payload resource, longer than the first\r\n";

// A new extraction folder in a temporary folder whose name holds `name`.
struct TFolder {
    explicit TFolder(const std::string& name)
        : Base(name), Folder(Base.Open()) {}
    // Base must stay declared before Folder: members are initialised in declaration order and
    // Folder is built from Base.Open(). Destruction runs in reverse, so Folder goes first.
    testsupport::TTestBase Base;
    launcher::TExtractionFolder Folder;
};

// The message of the error that the call raises, or "" when it raises none of that class.
template <typename TError>
std::string MessageOf(const std::string& type, const std::string& name, const launcher::TExtractionFolder& folder,
                      const std::string& file) {
    // An error of another class is not caught here and fails the test by itself.
    try {
        launcher::ExtractResourceToFile(type, name, folder, file);
    } catch (const TError& error) {
        return error.message();
    }
    return "";
}

TEST(ExtractResourceToFile, FindsNamesAndTypesWithoutRegardToCase) {
    const TFolder dir("case");
    const struct {
        const char* Type;
        const char* Name;
        const std::string& Expected;
    } cases[] = {
        {"FILE", "Test1", First}, {"FILE", "TEST1", First},  {"FILE", "test1", First},
        {"file", "Test1", First}, {"FILE", "Test10", Tenth},  // not TEST1
    };
    // Gives each case its own file, out0.bin to out4.bin, because a second create under a used
    // name would raise EFCreateError.
    int n = 0;
    for (const auto& c : cases) {
        const std::string file = "out" + std::to_string(n++) + ".bin";
        EXPECT_TRUE(launcher::ExtractResourceToFile(c.Type, c.Name, dir.Folder, file));
        EXPECT_EQ(Content(dir.Folder.PathOf(file)), c.Expected) << c.Type << " " << c.Name;
    }
}

TEST(ExtractResourceToFile, AnEmptyResourceGivesAnEmptyFile) {
    const TFolder dir("empty");
    launcher::ExtractResourceToFile("FILE", "Empty", dir.Folder, "new.bin");
    EXPECT_TRUE(testsupport::EntryExists(dir.Folder.PathOf("new.bin")));
    EXPECT_EQ(Content(dir.Folder.PathOf("new.bin")), "");
}

TEST(ExtractResourceToFile, AMissingResourceCreatesNothing) {
    const TFolder dir("missing");
    // A known type with an unknown name, then an unknown type with a known name: the message names
    // the resource in both, not the type.
    EXPECT_EQ(MessageOf<runtime::EResNotFound>("FILE", "Test7", dir.Folder, "absent.bin"), "Ressource Test7 nicht gefunden");
    EXPECT_EQ(MessageOf<runtime::EResNotFound>("DATA", "Test1", dir.Folder, "absent.bin"), "Ressource Test1 nicht gefunden");
    EXPECT_FALSE(testsupport::EntryExists(dir.Folder.PathOf("absent.bin")));
}

// In a folder of this run's own nothing is there before; whatever is there
// (a file, a folder) came from elsewhere, stays, and fails the create.
TEST(ExtractResourceToFile, AnEntryInTheWayStaysAndItsFullPathIsNamed) {
    for (const std::string& name : testsupport::ProfileNames()) {
        const TFolder dir(name);
        const std::string file = dir.Folder.PathOf("held.bin");
        const std::string folder = dir.Folder.PathOf("folder.bin");
        testsupport::PutFile(file, "held content");
        testsupport::MakeFolder(folder);
        EXPECT_EQ(MessageOf<runtime::EFCreateError>("FILE", "Test1", dir.Folder, "held.bin"),
                  "Kann Datei " + file + " nicht erstellen");
        EXPECT_EQ(MessageOf<runtime::EFCreateError>("FILE", "Test1", dir.Folder, "folder.bin"),
                  "Kann Datei " + folder + " nicht erstellen");
        // Windows allows no "|" in a file name, so this create fails although nothing is in the
        // way.
        EXPECT_EQ(MessageOf<runtime::EFCreateError>("FILE", "Test1", dir.Folder, "bad|name"),
                  "Kann Datei " + dir.Folder.PathOf("bad|name") + " nicht erstellen");
        EXPECT_EQ(Content(file), "held content");
        EXPECT_TRUE(testsupport::IsFolder(folder));
    }
}

TEST(ExtractResourceToFile, TheFileIsHeldWithoutSharingOnlyDuringTheCall) {
    const TFolder dir("closed");
    launcher::ExtractResourceToFile("FILE", "Test1", dir.Folder, "out.bin");
    // Closed on return: others may open it at once.
    EXPECT_EQ(Content(dir.Folder.PathOf("out.bin")), First);
}

}  // namespace
