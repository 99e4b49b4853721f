/*
 * The constructor settles on a temporary file or a special handle; Handle and Commit follow that
 * choice.
 */
#include "lzh/fileio/output_file.h"

namespace lzh::fileio {

TOutputFile::TOutputFile(const std::string& target) {
    if (OpenSpecialOutput(target, Special) == TOutputKind::Replaceable)
        Temporary.emplace(target);
}

TOutputFile::~TOutputFile() {
    if (Special != InvalidHandle) FileClose(Special);
}

TFileHandle TOutputFile::Handle() const { return Temporary ? Temporary->Handle() : Special; }

bool TOutputFile::Commit() {
    if (Temporary) return Temporary->Commit();
    // Cleared first, so the destructor does not close the handle a second time.
    const TFileHandle special = Special;
    Special = InvalidHandle;
    return FileClose(special);
}

}  // namespace lzh::fileio
