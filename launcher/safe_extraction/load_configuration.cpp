// The image's load configuration directory, for the one field that matters
// here: DependentLoadFlags. Windows 10 1607 and later take it as the search
// flags of every DLL the loader resolves for the image's static imports and
// their forwarders, which otherwise are searched in the image's own folder
// (the download folder) first, before WinMain can restrict anything. It is the
// second line: the image imports only KnownDLLs' functions that stay inside
// the KnownDLLs (tests/image checks the list). Compiled into each image itself,
// not taken from the launcher's archive, since nothing refers to the symbol;
// cmake/load_config_directory.py points the data directory at it after the link.
#include <windows.h>

namespace {

// Everything else zero: no time stamp (the image is reproducible), the
// system's defaults for heaps and locks, no security cookie (the runtime keeps
// its own) and no table of exception handlers, as without the directory.
constexpr IMAGE_LOAD_CONFIG_DIRECTORY32 LoadConfiguration() {
    IMAGE_LOAD_CONFIG_DIRECTORY32 directory = {};
    // The fields up to SEHandlerCount.
    directory.Size = sizeof directory;
    // DependentLoadFlags, named Reserved1 in older headers.
    directory.Reserved1 = LOAD_LIBRARY_SEARCH_SYSTEM32;
    return directory;
}

}  // namespace

// The name Microsoft's tools give the structure, and the one the script looks for.
extern "C" const IMAGE_LOAD_CONFIG_DIRECTORY32 _load_config_used;
extern "C" const IMAGE_LOAD_CONFIG_DIRECTORY32 _load_config_used = LoadConfiguration();
