// Reading back who owns a folder and what its DACL grants, and judging it:
// the base folder must belong to the system, and an earlier run's folder is
// recognised by having exactly the security this program gives its folders.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace launcher {

struct TAceForm {
    BYTE Type;
    BYTE Flags;
    ACCESS_MASK Mask;
    std::wstring Sid;
    bool operator==(const TAceForm& other) const {
        return Type == other.Type && Flags == other.Flags && Mask == other.Mask && Sid == other.Sid;
    }
};

struct TFolderSecurity {
    std::wstring Owner;  // as a SID string, S-1-…
    bool Protected = false;
    bool HasDacl = false;
    std::vector<TAceForm> Aces;
};

// Reads the owner and the DACL through a handle opened with READ_CONTROL.
bool ReadSecurity(HANDLE entry, TFolderSecurity& security);

// SYSTEM, the Administrators or TrustedInstaller: owners that no unelevated
// program can be or become, so nobody unelevated can change the folder's DACL.
// Under Wine, which keeps no owners and shows the account running Wine as the
// owner of every file of its Unix user (and another SID for other Unix users),
// that account counts as well: Windows' ntdll never reports itself as Wine's.
bool IsSystemOwner(const std::wstring& owner);

// The rights over a folder itself that let their holder remove or replace it,
// or take its control: DELETE, FILE_DELETE_CHILD, WRITE_DAC, WRITE_OWNER.
constexpr ACCESS_MASK ControlOfAFolder = DELETE | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;

// The first entry of the DACL that grants a principal other than SYSTEM, the
// Administrators or TrustedInstaller (under Wine also the account running it,
// as for owners) any of ControlOfAFolder on the folder itself, generic rights
// mapped to the file system's; false when there is none. Entries inherited
// only by what is inside (CREATOR OWNER's, typically) do not count.
bool FindUnelevatedControl(const TFolderSecurity& security, TAceForm& found);

// Whether `candidate` has exactly the security of `reference` (a folder this
// run created with ProtectedFolderDescriptor, read back), where the entry for
// the running user may name any other SID: the folder of whichever user ran
// this program. Windows reads back what was set; Wine, which keeps no
// security descriptors, shows its own rendering of the Unix owner and mode,
// the same for every folder this program creates.
bool HasTheFormOf(const TFolderSecurity& candidate, const TFolderSecurity& reference, const std::wstring& runningUser);

}  // namespace launcher
