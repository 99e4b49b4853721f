/*
 * Pins the path helpers to exact strings, since other code builds folder paths from them.
 */
#include "launcher/common/paths.h"

#include <gtest/gtest.h>

namespace {

// An empty path stays empty instead of turning into the root "\", and existing backslashes are
// neither doubled nor reduced.
TEST(WithTrailingBackslash, AddsOneBackslashWhereMissing) {
    const struct {
        const char* Path;
        const char* Expected;
    } cases[] = {
        {"", ""},       {"C:\\x", "C:\\x\\"}, {"C:\\x\\", "C:\\x\\"},
        {"C:", "C:\\"}, {"\\", "\\"},         {"C:\\x\\\\", "C:\\x\\\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(launcher::WithTrailingBackslash(c.Path), c.Expected) << c.Path;
}

TEST(ExtractionFolderName, IsThePrefixAndTheTitleWithoutSeparator) {
    EXPECT_EQ(launcher::ExtractionFolderName(), "Inst-Setup_Brivante12_Win64");
}

}  // namespace
