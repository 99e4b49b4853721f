// The image's load configuration directory, for the one field that matters
// here: DependentLoadFlags. Windows 10 1607 and later take it as the search
// flags of every DLL the loader resolves for the image's static imports and
// their forwarders, which otherwise are searched in the image's own folder
// (the download folder) first, before WinMain can restrict anything. It is the
// second line: the image imports only KnownDLLs' functions that stay inside
// KnownDLLs (tests/image checks the list). Linked into each image itself, not
// taken from the launcher's archive: nothing refers to the symbol, and the
// linker looks for it by name to fill the data directory.
#include <windows.h>

extern "C" {

// The linker's name for the structure; const, so it lies in read-only data.
extern const IMAGE_LOAD_CONFIG_DIRECTORY32 _load_config_used;
const IMAGE_LOAD_CONFIG_DIRECTORY32 _load_config_used = {
    sizeof(IMAGE_LOAD_CONFIG_DIRECTORY32),  // Size: the fields up to SEHandlerCount
    0,                                      // TimeDateStamp: none, the image is reproducible
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,     // versions, global flags, heap and lock settings: the defaults
    0,                                      // CSDVersion
    LOAD_LIBRARY_SEARCH_SYSTEM32,           // DependentLoadFlags (named Reserved1 in older headers)
    0,                                      // EditList
    0,                                      // SecurityCookie: the runtime keeps its own
    0, 0,                                   // SEHandlerTable, SEHandlerCount: no table, as without the directory
};
}
