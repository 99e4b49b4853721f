#include "launcher/safe_extraction/engine_start.h"

#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include "launcher/safe_extraction/safety_error.h"
#include "runtime/wide_text.h"

namespace launcher {

namespace {

constexpr const wchar_t* MachineProgramClass = L"Software\\Classes\\exefile";

std::string NotStartedMessage(const std::string& path, DWORD error) {
    return "Das Setup-Programm " + path + " l\u00e4sst sich nicht starten: Fehler " + std::to_string(error) + ".";
}

// The shell asks for COM in a single-threaded apartment, without OLE 1.0 DDE.
class TComApartment {
   public:
    TComApartment() : Initialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~TComApartment() {
        if (Initialized) CoUninitialize();
    }
    TComApartment(const TComApartment&) = delete;
    TComApartment& operator=(const TComApartment&) = delete;

   private:
    bool Initialized;
};

class TRegistryKey {
   public:
    TRegistryKey(HKEY root, const wchar_t* path) { Result = RegOpenKeyExW(root, path, 0, KEY_READ, &Key); }
    ~TRegistryKey() {
        if (Result == ERROR_SUCCESS) RegCloseKey(Key);
    }
    TRegistryKey(const TRegistryKey&) = delete;
    TRegistryKey& operator=(const TRegistryKey&) = delete;

    HKEY Key = nullptr;
    LONG Result = ERROR_INVALID_HANDLE;
};

}  // namespace

TOwnedHandle StartSetupEngine(const std::string& path, const std::string& folder) {
    const TComApartment com;
    const TRegistryKey programClass(HKEY_LOCAL_MACHINE, MachineProgramClass);
    if (programClass.Result != ERROR_SUCCESS)
        throw EEngineStartError(NotStartedMessage(path, static_cast<DWORD>(programClass.Result)));
    const std::wstring file = runtime::WideFromUtf8(path);
    const std::wstring directory = runtime::WideFromUtf8(folder);
    SHELLEXECUTEINFOW start = {};
    start.cbSize = sizeof start;
    // NOASYNC: the call returns once the process exists, and the caller ends soon after.
    start.fMask = SEE_MASK_CLASSKEY | SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    start.hkeyClass = programClass.Key;
    start.lpVerb = L"open";
    start.lpFile = file.c_str();
    // An empty string, not a null pointer.
    start.lpParameters = L"";
    start.lpDirectory = directory.c_str();
    start.nShow = SW_SHOW;
    if (!ShellExecuteExW(&start)) throw EEngineStartError(NotStartedMessage(path, GetLastError()));
    // Without a process there is nothing that could hold the folder: the start
    // went some other way than the program class says.
    if (!start.hProcess) throw EEngineStartError(NotStartedMessage(path, ERROR_INVALID_HANDLE));
    return TOwnedHandle(start.hProcess);
}

}  // namespace launcher
