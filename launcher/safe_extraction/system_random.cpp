#include "launcher/safe_extraction/system_random.h"

#include <winternl.h>

#include <string>

#include "launcher/safe_extraction/safety_error.h"

namespace launcher {

namespace {

// bcrypt.h's BCRYPT_USE_SYSTEM_PREFERRED_RNG: no algorithm handle needed.
constexpr ULONG UseSystemPreferredGenerator = 0x00000002;
using TGenRandom = LONG(WINAPI*)(void* algorithm, std::uint8_t* buffer, ULONG count, ULONG flags);

std::string NoRandomMessage(DWORD error) {
    return "Der Zufallsgenerator des Systems steht nicht zur Verf\u00fcgung: Fehler " + std::to_string(error) + ".";
}

class TSystemLibrary {
   public:
    explicit TSystemLibrary(const wchar_t* name)
        : Module(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}
    ~TSystemLibrary() {
        if (Module) FreeLibrary(Module);
    }
    TSystemLibrary(const TSystemLibrary&) = delete;
    TSystemLibrary& operator=(const TSystemLibrary&) = delete;

    HMODULE Get() const { return Module; }

   private:
    HMODULE Module;
};

}  // namespace

void FillFromSystemGenerator(std::uint8_t* bytes, ULONG count) {
    // bcrypt.dll is no KnownDLL either: loaded here by name from the system
    // folder only, never statically (advapi32's RtlGenRandom forwards to
    // cryptbase.dll, also no KnownDLL, and would be resolved at load time).
    const TSystemLibrary bcrypt(L"bcrypt.dll");
    if (!bcrypt.Get()) throw EUnsafeExtractionError(NoRandomMessage(GetLastError()));
    // GetProcAddress returns a generic function pointer; the cast to the real type is the documented use.
    const auto genRandom =
        reinterpret_cast<TGenRandom>(reinterpret_cast<void*>(GetProcAddress(bcrypt.Get(), "BCryptGenRandom")));
    if (!genRandom) throw EUnsafeExtractionError(NoRandomMessage(GetLastError()));
    const LONG status = genRandom(nullptr, bytes, count, UseSystemPreferredGenerator);
    if (status < 0) throw EUnsafeExtractionError(NoRandomMessage(RtlNtStatusToDosError(status)));
}

}  // namespace launcher
