// The payload table: which resource of the executable becomes which file in
// the extraction folder, in the order the launcher writes them. It sits beside
// the program rather than inside it: the payload generator and the build read
// it as well, and depend on nothing of the launcher.
#pragma once

#include <cstddef>
#include <iterator>

namespace launcher {

struct PayloadEntry {
    const char* ResourceName;  // handed to the resource lookup as written
    const char* FileName;      // bare name of the file in the extraction folder
};

// Every payload resource has this type.
constexpr const char* PayloadResourceType = "FILE";

inline constexpr PayloadEntry PayloadTable[] = {
#define PAYLOAD_ROW(resourceName, fileName) {resourceName, fileName},
#include "payload_table/payload_rows.def"
#undef PAYLOAD_ROW
};

constexpr std::size_t PayloadRowCount = std::size(PayloadTable);
static_assert(PayloadRowCount == 23, "the payload has 23 files");

// The setup engine, unpacked and started after the whole table is written.
inline constexpr const PayloadEntry& SetupEngineRow = PayloadTable[21];
// The name the setup engine is unpacked to; a fixed text, not derived from the row's name.
constexpr const char* SetupEngineFileName = "Setup.exe";

}  // namespace launcher
