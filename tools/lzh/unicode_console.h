// The command line and the console in UTF-8, the encoding of every path inside
// the tool. On Windows the arguments come from the wide command line, never
// through the ANSI code page, and the console shows UTF-8 output where it can;
// elsewhere both are taken as they are.
#pragma once

#include <string>
#include <vector>

namespace lzhtool {

// The program's arguments, argv[0] first, in UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes the console show UTF-8 output while it lives, and restores its code page after.
class TUtf8Console {
   public:
    TUtf8Console();
    ~TUtf8Console();
    TUtf8Console(const TUtf8Console&) = delete;
    TUtf8Console& operator=(const TUtf8Console&) = delete;

   private:
    [[maybe_unused]] unsigned PreviousCodePage = 0;  // 0: nothing to restore; Windows only
};

}  // namespace lzhtool
