// A base folder for the tests in place of the machine's temporary folder: a
// new folder under the test's temporary folder, owned by the Administrators
// and with a DACL like the machine's (so the owner and DACL checks pass on
// Windows, run elevated; Wine shows the account running it as every file's owner).
#pragma once

#include <sddl.h>
#include <windows.h>

#include <string>

#include "launcher/safe_extraction/base_folder.h"
#include "support/wide_paths.h"

namespace testsupport {

// As the machine's Temp folder is: SYSTEM and the Administrators full control,
// the creator of an entry full control over it (inherited only), and
// everyone may list, traverse and add files and folders, but delete nothing
// and change no DACL or owner.
constexpr const wchar_t* TempLikeSddl =
    L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;FA;;;CO)(A;CI;0x1200a7;;;WD)";

class TTestBase {
   public:
    explicit TTestBase(const std::string& name) : Dir(name) {
        RemoveTree(Dir.path());
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ConvertStringSecurityDescriptorToSecurityDescriptorW(TempLikeSddl, SDDL_REVISION_1, &descriptor, nullptr);
        SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
        CreateDirectoryW(Wide(Dir.path()).c_str(), &attributes);
        LocalFree(descriptor);
    }

    const std::string& path() const { return Dir.path(); }
    std::string operator/(const std::string& name) const { return Dir / name; }
    launcher::TBaseFolder Open() const { return launcher::TBaseFolder(Dir.path()); }

   private:
    TWideTempDir Dir;
};

}  // namespace testsupport
