/*
 * Reads an entry's owner and access list into plain values and judges them. ReadSecurity copies
 * what is needed out of the raw descriptor, so its result does not depend on the buffer.
 * FindUnelevatedControl searches such a result for a grant of control to anyone IsSystemOwner does
 * not accept, and HasTheFormOf compares two results entry by entry.
 */
#include "launcher/safe_extraction/security_checks.h"

#include <sddl.h>

#include <memory>

#include "launcher/safe_extraction/security_descriptors.h"
#include "launcher/safe_extraction/wine_detection.h"

namespace launcher {

namespace {

constexpr const wchar_t* LocalSystem = L"S-1-5-18";
constexpr const wchar_t* Administrators = L"S-1-5-32-544";
constexpr const wchar_t* TrustedInstaller = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

bool SidText(PSID sid, std::wstring& text) {
    wchar_t* converted = nullptr;
    if (!sid || !ConvertSidToStringSidW(sid, &converted)) return false;
    const TSecurityDescriptor guard(converted);
    text = converted;
    return true;
}

}  // namespace

bool ReadSecurity(HANDLE entry, TFolderSecurity& security) {
    // GetKernelObjectSecurity rather than GetSecurityInfo, which goes through
    // the access-control provider ntmarta.dll, no KnownDLL.
    constexpr SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    // This call is meant to fail: with no buffer it only reports the size needed. A size still at
    // 0 means that the descriptor cannot be read.
    GetKernelObjectSecurity(entry, wanted, nullptr, 0, &size);
    if (size == 0) return false;
    // operator new's alignment is enough for a self-relative descriptor.
    const std::unique_ptr<BYTE[]> buffer(new BYTE[size]);
    const PSECURITY_DESCRIPTOR descriptor = buffer.get();
    if (!GetKernelObjectSecurity(entry, wanted, descriptor, size, &size)) return false;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
        !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted))
        return false;
    if (!present) dacl = nullptr;
    security = TFolderSecurity();
    if (!SidText(owner, security.Owner)) return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(descriptor, &control, &revision)) return false;
    security.Protected = (control & SE_DACL_PROTECTED) != 0;
    // A missing or null list grants everyone full access, while an empty one grants nothing. Both
    // leave Aces empty, so only HasDacl tells them apart.
    security.HasDacl = dacl != nullptr;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        TAceForm form = {header->AceType, header->AceFlags, 0, L""};
        // Allowed and denied entries share their layout; others are kept by type alone and never match ours.
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_DENIED_ACE_TYPE) {
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            form.Mask = allowed->Mask;
            if (!SidText(&allowed->SidStart, form.Sid)) return false;
        }
        security.Aces.push_back(form);
    }
    return true;
}

bool IsSystemOwner(const std::wstring& owner) {
    if (owner == LocalSystem || owner == Administrators || owner == TrustedInstaller) return true;
    // Under Wine the running user's own SID counts as a system owner too; on Windows only the
    // three fixed SIDs do.
    return RunsUnderWine() && owner == RunningUserSid();
}

bool FindUnelevatedControl(const TFolderSecurity& security, TAceForm& found) {
    GENERIC_MAPPING fileMapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    for (const TAceForm& ace : security.Aces) {
        // Inherit-only entries do not apply to the folder itself. Denying entries are skipped, not
        // offset against grants, so a grant is reported even where a denial would cancel it.
        if (ace.Type != ACCESS_ALLOWED_ACE_TYPE || (ace.Flags & INHERIT_ONLY_ACE) != 0 || IsSystemOwner(ace.Sid))
            continue;
        ACCESS_MASK rights = ace.Mask;
        // Turns generic rights into the file rights they stand for; GENERIC_ALL, a single bit,
        // becomes FILE_ALL_ACCESS. Without this the test below would miss the specific rights
        // behind it.
        MapGenericMask(&rights, &fileMapping);
        if ((rights & ControlOfAFolder) != 0) {
            found = ace;
            // The copy reports only the rights that gave control, not the entry's whole mask.
            found.Mask = rights & ControlOfAFolder;
            return true;
        }
    }
    return false;
}

bool HasTheFormOf(const TFolderSecurity& candidate, const TFolderSecurity& reference, const std::wstring& runningUser) {
    if (candidate.Owner != reference.Owner || candidate.Protected != reference.Protected ||
        candidate.HasDacl != reference.HasDacl || candidate.Aces.size() != reference.Aces.size())
        return false;
    for (std::size_t i = 0; i < reference.Aces.size(); ++i) {
        const TAceForm& expected = reference.Aces[i];
        const TAceForm& found = candidate.Aces[i];
        // Where the reference grants something to the running user, the candidate may name any
        // other SID, provided type, flags and mask agree; a folder made in the same way for
        // another user thus matches. Entries are compared by position, so the same entries in
        // another order do not match.
        if (expected.Sid == runningUser && expected.Type == ACCESS_ALLOWED_ACE_TYPE) {
            if (found.Type != expected.Type || found.Flags != expected.Flags || found.Mask != expected.Mask ||
                found.Sid.empty())
                return false;
        } else if (!(found == expected)) {
            return false;
        }
    }
    return true;
}

}  // namespace launcher
