/*
 * Checks how FormatText puts arguments into a message's placeholders, including surplus and
 * unknown ones, and how AddressText writes a pointer.
 */
#include "runtime/format_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TFormatCase {
    const char* Format;
    std::string Expected;
};

TEST(FormatText, FillsPlaceholdersLeftToRight) {
    const TFormatCase cases[] = {
        {"Kann Datei %s nicht erstellen", "Kann Datei C:\\x\\a.txt nicht erstellen"},
        {"%s%s", "C:\\x\\a.txtsecond"},
        {"no placeholder", "no placeholder"},
        {"100%% %s", "100% C:\\x\\a.txt"},
        {"%s %s %s", "C:\\x\\a.txt second "},  // more placeholders than arguments
        {"%d and %", "%d and %"},              // not a placeholder of the texts: kept as written
        {"", ""},
    };
    for (const TFormatCase& c : cases)
        EXPECT_EQ(runtime::FormatText(c.Format, {"C:\\x\\a.txt", "second"}), c.Expected) << c.Format;
}

// Inserted text is not scanned again, so percent signs in a file name, for example, stay as they
// are.
TEST(FormatText, ArgumentsAreNotFormatsThemselves) { EXPECT_EQ(runtime::FormatText("[%s]", {"50%s%%"}), "[50%s%%]"); }

// Small addresses are padded with zeros, and null gives eight of them.
TEST(FormatText, AddressIsEightUpperCaseHexDigits) {
    EXPECT_EQ(runtime::AddressText(reinterpret_cast<const void*>(0x0042ab0c)), "0042AB0C");
    EXPECT_EQ(runtime::AddressText(nullptr), "00000000");
}

}  // namespace
