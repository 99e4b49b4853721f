// The library's version, at compile time and at run time, and the name of every result code.
#include "lzh.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LibraryInfoTest, VersionsAgree) {
    // Version 1.2.3 would give 1 * 10000 + 2 * 100 + 3 = 10203. Minor and patch must stay below
    // 100, or two versions could share a number.
    EXPECT_EQ(LZH_VERSION_NUMBER, LZH_VERSION_MAJOR * 10000 + LZH_VERSION_MINOR * 100 + LZH_VERSION_PATCH);
    // The macros come from the header and the functions from the linked library, so a mismatch
    // between the two shows here.
    EXPECT_EQ(lzh_version_number(), static_cast<unsigned>(LZH_VERSION_NUMBER));
    EXPECT_STREQ(lzh_version_string(), LZH_VERSION_STRING);
    EXPECT_EQ(std::string(LZH_VERSION_STRING), std::to_string(LZH_VERSION_MAJOR) + "." +
                                                   std::to_string(LZH_VERSION_MINOR) + "." +
                                                   std::to_string(LZH_VERSION_PATCH));
}

TEST(LibraryInfoTest, EveryCodeHasItsName) {
    const struct {
        int code;
        const char* name;
    } codes[] = {
        {LZH_OK, "LZH_OK"},
        {LZH_ERROR_FORMAT, "LZH_ERROR_FORMAT"},
        {LZH_ERROR_CAPACITY, "LZH_ERROR_CAPACITY"},
        {LZH_ERROR_IO, "LZH_ERROR_IO"},
        {LZH_ERROR_MEMORY, "LZH_ERROR_MEMORY"},
        {LZH_ERROR_ARGUMENT, "LZH_ERROR_ARGUMENT"},
        {LZH_ERROR_LIMIT, "LZH_ERROR_LIMIT"},
        {LZH_ERROR_SIZE, "LZH_ERROR_SIZE"},
        {LZH_ERROR_STATE, "LZH_ERROR_STATE"},
    };
    for (const auto& c : codes) EXPECT_STREQ(lzh_error_name(c.code), c.name) << c.code;
    // The values are stable.
    EXPECT_EQ(LZH_ERROR_FORMAT, 1);
    // Callers may have stored or compiled in these numbers, so new codes must not shift them.
    EXPECT_EQ(LZH_ERROR_STATE, 8);
    // 9 is the first value after LZH_ERROR_STATE; a code added there needs a name and a change to
    // this list.
    for (const int unknown : {-1, 9, 1000}) EXPECT_STREQ(lzh_error_name(unknown), "LZH_ERROR_UNKNOWN") << unknown;
}

}  // namespace
