#include "launcher/extraction.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "runtime/errors.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFile;
using testsupport::TBytes;
using testsupport::Text;
using testsupport::TTempDir;
using testsupport::WriteFile;

const TBytes First = Text("the first payload resource\r\n");
const TBytes Tenth = Text("the tenth payload resource, longer than the first\r\n");

// The message of the error that the call raises, or "" when it raises none of that class.
template <typename TError>
std::string MessageOf(const std::string& type, const std::string& name, const std::string& path) {
    try {
        launcher::ExtractResourceToFile(type, name, path);
    } catch (const TError& error) {
        return error.message();
    }
    return "";
}

TEST(ExtractResourceToFile, FindsNamesAndTypesWithoutRegardToCase) {
    const TTempDir dir;
    const struct {
        const char* Type;
        const char* Name;
        const TBytes& Expected;
    } cases[] = {
        {"FILE", "Test1", First}, {"FILE", "TEST1", First},  {"FILE", "test1", First},
        {"file", "Test1", First}, {"FILE", "Test10", Tenth},  // not TEST1
    };
    for (const auto& c : cases) {
        const std::string path = dir / "out.bin";
        EXPECT_TRUE(launcher::ExtractResourceToFile(c.Type, c.Name, path));
        EXPECT_EQ(ReadFile(path), c.Expected) << c.Type << " " << c.Name;
    }
}

TEST(ExtractResourceToFile, ReplacesAnExistingLongerFile) {
    const TTempDir dir;
    const std::string path = dir / "out.bin";
    WriteFile(path, TBytes(5000, 'x'));
    launcher::ExtractResourceToFile("FILE", "Test1", path);
    EXPECT_EQ(ReadFile(path), First);
}

TEST(ExtractResourceToFile, AnEmptyResourceGivesAnEmptyFile) {
    const TTempDir dir;
    const std::string created = dir / "new.bin";
    const std::string emptied = dir / "old.bin";
    WriteFile(emptied, Text("old content"));
    launcher::ExtractResourceToFile("FILE", "Empty", created);
    launcher::ExtractResourceToFile("FILE", "Empty", emptied);
    EXPECT_TRUE(testsupport::Exists(created));
    EXPECT_TRUE(ReadFile(created).empty());
    EXPECT_TRUE(ReadFile(emptied).empty());
}

TEST(ExtractResourceToFile, AMissingResourceLeavesTheTargetAlone) {
    const TTempDir dir;
    const std::string absent = dir / "absent.bin";
    const std::string existing = dir / "existing.bin";
    WriteFile(existing, Text("old content"));
    EXPECT_EQ(MessageOf<runtime::EResNotFound>("FILE", "Test7", absent), "Ressource Test7 nicht gefunden");
    EXPECT_EQ(MessageOf<runtime::EResNotFound>("FILE", "Test7", existing), "Ressource Test7 nicht gefunden");
    EXPECT_EQ(MessageOf<runtime::EResNotFound>("DATA", "Test1", absent), "Ressource Test1 nicht gefunden");
    EXPECT_FALSE(testsupport::Exists(absent));
    EXPECT_EQ(ReadFile(existing), Text("old content"));
}

TEST(ExtractResourceToFile, AFileThatCannotBeCreatedNamesItsPath) {
    const TTempDir dir;
    const std::string noFolder = dir / "missing\\out.bin";
    EXPECT_EQ(MessageOf<runtime::EFCreateError>("FILE", "Test1", noFolder),
              "Kann Datei " + noFolder + " nicht erstellen");
    EXPECT_EQ(MessageOf<runtime::EFCreateError>("FILE", "Test1", dir / "bad|name"),
              "Kann Datei " + (dir / "bad|name") + " nicht erstellen");
}

TEST(ExtractResourceToFile, AFileHeldOpenWithoutSharingKeepsItsContent) {
    const TTempDir dir;
    const std::string path = dir / "held.bin";
    WriteFile(path, Text("held content"));
    const HANDLE held =
        CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(MessageOf<runtime::EFCreateError>("FILE", "Test1", path), "Kann Datei " + path + " nicht erstellen");
    CloseHandle(held);
    EXPECT_EQ(ReadFile(path), Text("held content"));
}

TEST(ExtractResourceToFile, TheFileIsHeldWithoutSharingOnlyDuringTheCall) {
    const TTempDir dir;
    const std::string path = dir / "out.bin";
    launcher::ExtractResourceToFile("FILE", "Test1", path);
    // Closed on return: another create succeeds at once.
    EXPECT_TRUE(launcher::ExtractResourceToFile("FILE", "Test10", path));
    EXPECT_EQ(ReadFile(path), Tenth);
}

TEST(ExtractResourceToFile, AFolderInTheWayStaysAndFailsTheCreate) {
    const TTempDir dir;
    const std::string path = dir / "folder.bin";
    CreateDirectoryA(path.c_str(), nullptr);
    EXPECT_EQ(MessageOf<runtime::EFCreateError>("FILE", "Test1", path), "Kann Datei " + path + " nicht erstellen");
    EXPECT_EQ(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

}  // namespace
