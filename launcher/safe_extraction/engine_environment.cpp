/*
 * Builds an environment block from an existing one, with TMP, TEMP and PATH replaced. The overload
 * with one argument passes on this process's block and the result of MachinePath; the other parses
 * the entries into a map sorted without regard to case and writes them out again. MachinePath
 * expands its references recursively through MachineVariable, which asks the registry or the
 * system and never this process's environment.
 */
#include "launcher/safe_extraction/engine_environment.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace launcher {

namespace {

constexpr const wchar_t* MachineEnvironmentKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
// References nested deeper than this are left as written, as Windows leaves
// what it cannot expand.
constexpr int ExpansionDepth = 4;

// Names that differ only in case are neither less nor greater, so the map treats Path and PATH as
// one key.
struct TCaseless {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                    TRUE) == CSTR_LESS_THAN;
    }
};
using TVariables = std::map<std::wstring, std::wstring, TCaseless>;

bool ReadMachineValue(const std::wstring& name, std::wstring& value) {
    DWORD size = 0;
    // RRF_NOEXPAND returns an expandable value as written. Without it, RegGetValueW would fill in
    // the references from this process's own variables.
    constexpr DWORD Types = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, MachineEnvironmentKey, name.c_str(), Types, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return false;
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1);
    size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_LOCAL_MACHINE, MachineEnvironmentKey, name.c_str(), Types, nullptr, buffer.data(), &size) !=
        ERROR_SUCCESS)
        return false;
    value = buffer.data();
    return true;
}

bool MachineVariable(const std::wstring& name, std::wstring& value) {
    const TCaseless less;
    for (const wchar_t* windows : {L"SystemRoot", L"windir"}) {
        // Neither name being less than the other means they are equal, the same test the map uses.
        if (less(name, windows) || less(windows, name)) continue;
        wchar_t folder[MAX_PATH + 1] = {};
        const UINT length = GetSystemWindowsDirectoryW(folder, MAX_PATH + 1);
        // When the buffer is too small the call returns the size it needs, so a length above
        // MAX_PATH means that nothing usable was written.
        if (length == 0 || length > MAX_PATH) return false;
        value.assign(folder, length);
        return true;
    }
    return ReadMachineValue(name, value);
}

std::wstring ExpandMachineReferences(const std::wstring& text, int depth) {
    std::wstring expanded;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find(L'%', at);
        // Without an opening % the search for a closing one is skipped, because npos + 1 would
        // wrap to 0 and start again from the beginning.
        const std::size_t close = open == std::wstring::npos ? open : text.find(L'%', open + 1);
        if (close == std::wstring::npos) break;
        expanded.append(text, at, open - at);
        std::wstring value;
        // In 100%;%SystemRoot%\x the first pair encloses only a semicolon, which names no
        // variable, so %; is kept and the second % opens %SystemRoot%. An empty name (%%) is kept
        // in the same way. The depth limit ends values that refer to themselves: depths 0 to 3
        // expand, depth 4 copies.
        if (depth < ExpansionDepth && close > open + 1 &&
            MachineVariable(text.substr(open + 1, close - open - 1), value)) {
            expanded += ExpandMachineReferences(value, depth + 1);
            at = close + 1;
        } else {
            // Not a machine variable: kept, and its closing % may open the next one.
            expanded.append(text, open, close - open);
            at = close;
        }
    }
    return expanded + text.substr(std::min(at, text.size()));
}

struct TFreeEnvironment {
    void operator()(wchar_t* block) const { FreeEnvironmentStringsW(block); }
};

}  // namespace

std::wstring MachinePath() {
    std::wstring path;
    if (!ReadMachineValue(L"Path", path)) return std::wstring();
    return ExpandMachineReferences(path, 0);
}

std::wstring EngineEnvironmentBlock(const wchar_t* environment, const std::wstring& temporaryFolder,
                                    const std::wstring& path) {
    TVariables variables;
    std::vector<std::wstring> driveFolders;
    // Each entry ends with a zero and an empty entry ends the block. A null block gives no
    // entries.
    for (const wchar_t* entry = environment; entry && *entry; entry += wcslen(entry) + 1) {
        const std::wstring text = entry;
        // "=C:=C:\folder" and the like: the current folders of drives, whose names start with "=".
        const std::size_t equals = text.find(L'=', 1);
        if (text[0] == L'=')
            driveFolders.push_back(text);
        else if (equals != std::wstring::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Erased first because assigning to an existing key would keep its old spelling: an inherited
    // PATH would stay PATH instead of becoming Path.
    for (const wchar_t* name : {L"TMP", L"TEMP", L"PATH"}) variables.erase(name);
    variables[L"TMP"] = temporaryFolder;
    variables[L"TEMP"] = temporaryFolder;
    variables[L"Path"] = path;
    std::wstring block;
    // The zero is appended as a character of the string, so the block holds embedded zeros and
    // must be passed on by its data and not as ordinary text.
    for (const std::wstring& entry : driveFolders) block += entry + L'\0';
    for (const auto& [name, value] : variables) block += name + L'=' + value + L'\0';
    // An empty block is two zeros; one closes the last entry otherwise.
    if (block.empty()) block += L'\0';
    return block + L'\0';
}

std::wstring EngineEnvironmentBlock(const std::wstring& temporaryFolder) {
    // The block is held until the call below has copied its entries, and is then freed.
    const std::unique_ptr<wchar_t, TFreeEnvironment> own(GetEnvironmentStringsW());
    return EngineEnvironmentBlock(own.get(), temporaryFolder, MachinePath());
}

}  // namespace launcher
