// What Wine does not model: owners and DACLs read back, and handles opened
// before the run. These run on Windows, elevated, as the bootstrapper does;
// under Wine, or without elevation, each says so and is skipped.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <string>
#include <vector>

#include "launcher/engine_unpacking.h"
#include "launcher/safe_extraction/extraction_folder.h"
#include "lzh/compress/encoder.h"
#include "support/wide_paths.h"
#include "support/wine.h"

namespace {

using testsupport::TWideTempDir;

const std::string FolderName = "Inst-Setup_Brivante12_Win64";
const std::string Administrators = "S-1-5-32-544";
constexpr DWORD FullControl = FILE_ALL_ACCESS;
constexpr DWORD ReadAndExecute = 0x1200A9;
constexpr BYTE InheritedInside = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

bool RunsElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                          elevation.TokenIsElevated != 0;
    CloseHandle(token);
    return elevated;
}

#define SKIP_WHERE_NOT_MEASURABLE()                                                                               \
    if (testsupport::RunsUnderWine())                                                                             \
        GTEST_SKIP() << "Wine keeps no owners or DACLs of its own and shares every handle's rights: run on Windows"; \
    if (!RunsElevated()) GTEST_SKIP() << "needs an elevated run, as the bootstrapper has: run from an administrator prompt"

std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return "?";
    const std::string result = text;
    LocalFree(text);
    return result;
}

std::string RunningUserSid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    return SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

struct TAce {
    std::string Sid;
    DWORD Mask;
    BYTE Flags;
    bool operator==(const TAce& other) const { return Sid == other.Sid && Mask == other.Mask && Flags == other.Flags; }
};
struct TSecurity {
    std::string Owner;
    bool Protected = false;
    std::vector<TAce> Allowed;
    std::size_t Entries = 0;
};

TSecurity ReadBack(HANDLE entry) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    TSecurity security;
    if (GetSecurityInfo(entry, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                        nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return security;
    security.Owner = SidText(owner);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    security.Protected = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) continue;
        ++security.Entries;
        if (static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        security.Allowed.push_back({SidText(&allowed->SidStart), allowed->Mask, allowed->Header.AceFlags});
    }
    LocalFree(descriptor);
    return security;
}

HANDLE OpenForReadingSecurity(const std::string& path) {
    return CreateFileW(testsupport::Wide(path).c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::string OwnerOf(const std::string& path) {
    const HANDLE entry = OpenForReadingSecurity(path);
    const std::string owner = ReadBack(entry).Owner;
    CloseHandle(entry);
    return owner;
}

TEST(SecurityOnWindows, TheFolderAPayloadFileAndSetupExeAreOwnedByTheAdministrators) {
    SKIP_WHERE_NOT_MEASURABLE();
    const TWideTempDir temp("owners");
    const launcher::TExtractionFolder folder(launcher::TTempFolder(temp.path() + "\\"), FolderName);
    folder.CreateFile("brivante.ex_");
    const std::vector<std::uint8_t> engine =
        lzh::EncodeLzh(reinterpret_cast<const std::uint8_t*>("MZ engine"), 9, lzh::TParseMode::Greedy);
    {
        const launcher::TOwnedHandle packed = folder.CreateFile("Setup.ex_");
        DWORD written = 0;
        WriteFile(packed.Get(), engine.data(), static_cast<DWORD>(engine.size()), &written, nullptr);
    }
    launcher::UnpackSetupEngine(folder);
    for (const std::string& path : {folder.Path(), folder.PathOf("brivante.ex_"), folder.PathOf("Setup.exe")})
        EXPECT_EQ(OwnerOf(path), Administrators) << path;
}

TEST(SecurityOnWindows, TheFolderHasAProtectedDaclWithTheNamedEntriesOnly) {
    SKIP_WHERE_NOT_MEASURABLE();
    const TWideTempDir temp("dacl");
    const launcher::TExtractionFolder folder(launcher::TTempFolder(temp.path() + "\\"), FolderName);
    const HANDLE entry = OpenForReadingSecurity(folder.Path());
    const TSecurity security = ReadBack(entry);
    CloseHandle(entry);
    EXPECT_TRUE(security.Protected);
    const std::vector<TAce> expected = {{"S-1-5-18", FullControl, InheritedInside},
                                        {Administrators, FullControl, InheritedInside},
                                        {RunningUserSid(), ReadAndExecute, InheritedInside},
                                        {"S-1-3-4", ReadAndExecute, InheritedInside}};
    EXPECT_EQ(security.Allowed, expected);
    EXPECT_EQ(security.Entries, expected.size());
}

// A handle with WRITE_DAC opened on the folder of that name before the run
// reaches only the folder that was moved aside, never the new one.
TEST(SecurityOnWindows, AHandleOpenedBeforeTheRunCannotChangeTheNewFoldersDacl) {
    SKIP_WHERE_NOT_MEASURABLE();
    const TWideTempDir temp("pre-opened");
    const std::string folderPath = temp / FolderName;
    testsupport::MakeFolder(folderPath);
    const HANDLE early = CreateFileW(testsupport::Wide(folderPath).c_str(), WRITE_DAC | WRITE_OWNER | READ_CONTROL,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(early, INVALID_HANDLE_VALUE);
    const launcher::TExtractionFolder folder(launcher::TTempFolder(temp.path() + "\\"), FolderName);
    PSECURITY_DESCRIPTOR open = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, &open, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL everyone = nullptr;
    GetSecurityDescriptorDacl(open, &present, &everyone, &defaulted);
    SetSecurityInfo(early, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, everyone, nullptr);
    LocalFree(open);
    CloseHandle(early);
    const HANDLE entry = OpenForReadingSecurity(folder.Path());
    const TSecurity security = ReadBack(entry);
    CloseHandle(entry);
    for (const TAce& ace : security.Allowed) EXPECT_NE(ace.Sid, "S-1-1-0") << "Everyone reached the new folder";
    EXPECT_TRUE(security.Protected);
}

}  // namespace
