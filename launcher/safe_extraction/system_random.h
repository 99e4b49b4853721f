// The system's random generator, reached only after the DLL search is
// restricted: nothing the image imports statically may resolve to a DLL that
// is no KnownDLL, since the loader resolves those imports before the entry
// point runs, with the image's own (download) folder first in the search.
#pragma once

#include <windows.h>

#include <cstdint>

namespace launcher {

// Fills `bytes` from BCryptGenRandom with the system's preferred generator,
// taken from bcrypt.dll loaded from the system folder alone. Raises
// EUnsafeExtractionError when it cannot be had.
void FillFromSystemGenerator(std::uint8_t* bytes, ULONG count);

}  // namespace launcher
