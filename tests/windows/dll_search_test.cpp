#include "launcher/safe_extraction/dll_search.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// Built beside this test program, as a planted DLL lies beside a downloaded executable.
constexpr const char* PlantedDll = "planted_probe.dll";

bool Loads(const char* name) {
    const HMODULE module = LoadLibraryA(name);
    if (module) FreeLibrary(module);
    return module != nullptr;
}

BOOL WINAPI RefuseEverything(DWORD) { return FALSE; }

// Where the system lacks SetDefaultDllDirectories the run must not go on.
TEST(RestrictDllSearchToSystemFolder, AMissingOrFailingRestrictionIsReported) {
    EXPECT_FALSE(launcher::RestrictDllSearchWith(nullptr));
    EXPECT_FALSE(launcher::RestrictDllSearchWith(RefuseEverything));
    SetDllDirectoryW(nullptr);
}

// One case, because the restriction holds for the rest of the process.
TEST(RestrictDllSearchToSystemFolder, DllsBesideTheProgramAreNoLongerFound) {
    ASSERT_TRUE(Loads(PlantedDll)) << "the planted DLL must be found before the restriction";
    EXPECT_TRUE(launcher::RestrictDllSearchToSystemFolder());
    EXPECT_FALSE(Loads(PlantedDll));
    EXPECT_TRUE(Loads("version.dll")) << "system DLLs are still found";
}

}  // namespace
