#include "launcher/folder_protection.h"

#include <sddl.h>

#include "launcher/owned_handle.h"

namespace launcher {

namespace {

// The user of the process token: the same account elevated or not, and the
// one whose temporary folder holds the extraction folder.
std::string RunningUserSid() {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return "";
    const TOwnedHandle token(opened);
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return "";
    const std::unique_ptr<BYTE[]> buffer(new BYTE[size]);
    if (!GetTokenInformation(token.Get(), TokenUser, buffer.get(), size, &size)) return "";
    char* text = nullptr;
    if (!ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text)) return "";
    const TSecurityDescriptor textGuard(text);
    return text;
}

}  // namespace

TSecurityDescriptor FolderProtection() {
    const std::string user = RunningUserSid();
    if (user.empty()) return nullptr;
    // O:BA owner Administrators; D:P a protected DACL, nothing inherited from
    // above; OICI every ACE inherited by files and folders inside; FA full
    // control; 0x1200A9 read, execute and synchronize.
    const std::string text = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;" + user + ")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    return TSecurityDescriptor(descriptor);
}

}  // namespace launcher
