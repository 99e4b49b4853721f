/*
 * Checks FindUnelevatedControl against a table of DACL entries built in memory, so no real folder
 * is needed. Each row pairs one entry with the control bits it should be reported for, 0 where
 * nothing should be found. The loop puts the row's entry behind a SYSTEM entry in an otherwise
 * fixed TFolderSecurity, then compares the return value and, for a find, the mask and SID handed
 * back.
 */
#include "launcher/safe_extraction/security_checks.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

const std::wstring Users = L"S-1-5-32-545";
const std::wstring Everyone = L"S-1-1-0";
const std::wstring CreatorOwner = L"S-1-3-0";
const std::wstring Administrators = L"S-1-5-32-544";
// Traverse, list, add files and folders, read attributes and the DACL: what users have on the machine's Temp.
constexpr ACCESS_MASK UsersOnTemp = 0x1200a7;
constexpr BYTE Inherited = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// The DACL entries that hand a folder's control to someone unelevated, generic rights mapped.
TEST(FindUnelevatedControl, FindsDeleteDeleteChildWriteDacAndWriteOwnerOfOthers) {
    const struct {
        const char* Case;
        launcher::TAceForm Ace;
        // The control bits alone, not the entry's whole mask: users with UsersOnTemp |
        // FILE_DELETE_CHILD (0x1200e7) are reported with FILE_DELETE_CHILD (0x40).
        ACCESS_MASK Found;  // 0: none
    } cases[] = {
        {"users as on the machine's Temp", {ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE, UsersOnTemp, Users}, 0},
        {"users may delete it", {ACCESS_ALLOWED_ACE_TYPE, 0, DELETE, Users}, DELETE},
        {"users may delete entries",
         {ACCESS_ALLOWED_ACE_TYPE, 0, UsersOnTemp | FILE_DELETE_CHILD, Users},
         FILE_DELETE_CHILD},
        {"everyone may change the DACL", {ACCESS_ALLOWED_ACE_TYPE, 0, WRITE_DAC, Everyone}, WRITE_DAC},
        {"everyone may change the owner", {ACCESS_ALLOWED_ACE_TYPE, 0, WRITE_OWNER, Everyone}, WRITE_OWNER},
        {"users have full control",
         {ACCESS_ALLOWED_ACE_TYPE, Inherited, FILE_ALL_ACCESS, Users},
         launcher::ControlOfAFolder},
        {"users have generic all", {ACCESS_ALLOWED_ACE_TYPE, 0, GENERIC_ALL, Users}, launcher::ControlOfAFolder},
        {"users have generic write", {ACCESS_ALLOWED_ACE_TYPE, 0, GENERIC_WRITE, Users}, 0},
        {"inherited only by what is inside",
         {ACCESS_ALLOWED_ACE_TYPE, Inherited | INHERIT_ONLY_ACE, FILE_ALL_ACCESS, CreatorOwner},
         0},
        {"denied, not granted", {ACCESS_DENIED_ACE_TYPE, 0, FILE_ALL_ACCESS, Users}, 0},
        {"the Administrators", {ACCESS_ALLOWED_ACE_TYPE, Inherited, FILE_ALL_ACCESS, Administrators}, 0},
        {"SYSTEM", {ACCESS_ALLOWED_ACE_TYPE, Inherited, GENERIC_ALL, L"S-1-5-18"}, 0},
    };
    for (const auto& c : cases) {
        launcher::TFolderSecurity security;
        security.Owner = Administrators;
        security.HasDacl = true;
        // SYSTEM's full control comes first in each list, so the search has to pass over it and go
        // on to the row's own entry.
        security.Aces = {{ACCESS_ALLOWED_ACE_TYPE, Inherited, FILE_ALL_ACCESS, L"S-1-5-18"}, c.Ace};
        launcher::TAceForm found = {};
        EXPECT_EQ(launcher::FindUnelevatedControl(security, found), c.Found != 0) << c.Case;
        if (c.Found != 0) {
            EXPECT_EQ(found.Mask, c.Found) << c.Case;
            EXPECT_EQ(found.Sid, c.Ace.Sid) << c.Case;
        }
    }
}

}  // namespace
