// Whether the program runs under Wine, for the few places where Wine shows a
// file system differently from Windows (links by path only, no owners of its
// own). Windows' ntdll never reports itself as Wine's.
#pragma once

namespace launcher {

bool RunsUnderWine();

}  // namespace launcher
