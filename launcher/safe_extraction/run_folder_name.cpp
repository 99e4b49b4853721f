#include "launcher/safe_extraction/run_folder_name.h"

#include <windows.h>

#include <cstdint>
#include <string_view>

#include "launcher/paths.h"
#include "launcher/safe_extraction/safety_error.h"

namespace launcher {

namespace {

constexpr std::size_t RandomBytes = 16;
constexpr const wchar_t* HexDigits = L"0123456789abcdef";
// BCRYPT_USE_SYSTEM_PREFERRED_RNG: the system's generator, no algorithm handle.
constexpr ULONG SystemPreferredGenerator = 0x00000002;

std::string NoRandomMessage(DWORD error) {
    return "Der Zufallsgenerator des Systems steht nicht zur Verf\u00fcgung: Fehler " + std::to_string(error) + ".";
}

std::wstring Prefix() {
    const std::string prefix = FolderPrefix;
    return std::wstring(prefix.begin(), prefix.end());
}

// bcrypt.dll is no KnownDLL: loaded from the system folder only, never as a
// static import that the loader would look for beside the executable first.
void FillFromSystemGenerator(std::uint8_t* bytes, ULONG count) {
    using TGenRandom = LONG(WINAPI*)(void*, PUCHAR, ULONG, ULONG);
    const HMODULE bcrypt = LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!bcrypt) throw EUnsafeExtractionError(NoRandomMessage(GetLastError()));
    // GetProcAddress returns a generic function pointer; the cast to the real type is the documented use.
    const auto genRandom =
        reinterpret_cast<TGenRandom>(reinterpret_cast<void*>(GetProcAddress(bcrypt, "BCryptGenRandom")));
    const LONG status = genRandom ? genRandom(nullptr, bytes, count, SystemPreferredGenerator) : -1;
    FreeLibrary(bcrypt);
    if (status != 0) throw EUnsafeExtractionError(NoRandomMessage(static_cast<DWORD>(status)));
}

}  // namespace

std::wstring NewRunFolderName() {
    std::uint8_t bytes[RandomBytes] = {};
    FillFromSystemGenerator(bytes, RandomBytes);
    std::wstring name = Prefix();
    for (const std::uint8_t byte : bytes) {
        name += HexDigits[byte >> 4];
        name += HexDigits[byte & 0x0F];
    }
    return name;
}

bool IsRunFolderName(const std::wstring& name) {
    const std::wstring prefix = Prefix();
    if (name.size() != prefix.size() + 2 * RandomBytes || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (std::wstring_view(HexDigits).find(name[i]) == std::wstring_view::npos) return false;
    return true;
}

}  // namespace launcher
