/*
 * Builds security descriptors from SDDL text and looks up the SID of the account running the
 * process, which the folder descriptor names in its read entry. Both descriptors pass through one
 * conversion, and the caller owns the result. A failing Windows call ends in
 * EUnsafeExtractionError with its error code.
 */
#include "launcher/safe_extraction/security_descriptors.h"

#include <sddl.h>

#include <string>

#include "launcher/common/owned_handle.h"
#include "launcher/safe_extraction/safety_error.h"

namespace launcher {

namespace {

std::string NoDescriptorMessage(DWORD error) {
    return "Die Zugriffsrechte f\u00fcr den Ordner des Setups lassen sich nicht bilden: Fehler " +
           std::to_string(error) + ".";
}

TSecurityDescriptor DescriptorFromText(const std::wstring& text) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        throw EUnsafeExtractionError(NoDescriptorMessage(GetLastError()));
    // The conversion allocates with LocalAlloc, which the returned owner releases with LocalFree.
    return TSecurityDescriptor(descriptor);
}

}  // namespace

std::wstring RunningUserSid() {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened))
        throw EUnsafeExtractionError(NoDescriptorMessage(GetLastError()));
    const TOwnedHandle token(opened);
    DWORD size = 0;
    // Without a buffer this call fails by design and only reports the size needed; a size still 0
    // means a real failure.
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0) throw EUnsafeExtractionError(NoDescriptorMessage(GetLastError()));
    const std::unique_ptr<BYTE[]> buffer(new BYTE[size]);
    if (!GetTokenInformation(token.Get(), TokenUser, buffer.get(), size, &size))
        throw EUnsafeExtractionError(NoDescriptorMessage(GetLastError()));
    wchar_t* text = nullptr;
    // The SID lies inside buffer, which must therefore outlive this conversion.
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text))
        throw EUnsafeExtractionError(NoDescriptorMessage(GetLastError()));
    // This text also needs LocalFree; the returned wstring is copied before the guard releases it.
    const TSecurityDescriptor textGuard(text);
    return text;
}

TSecurityDescriptor ProtectedFolderDescriptor() {
    // O:BA owner Administrators; D:P protected, nothing inherited from above;
    // OICI inherited by files and folders inside; FA full control; 0x1200A9
    // read, execute and synchronize; OW the owner of each object.
    return DescriptorFromText(L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;" + RunningUserSid() +
                              L")(A;OICI;0x1200a9;;;OW)");
}

TSecurityDescriptor AdministratorsOwnedFileDescriptor() { return DescriptorFromText(L"O:BA"); }

}  // namespace launcher
