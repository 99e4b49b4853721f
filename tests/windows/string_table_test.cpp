/*
 * Compares what LoadResString returns for given ids with the expected German texts: whole, with
 * format placeholders unfilled and trailing spaces kept, and empty for an id without a text.
 */
#include "runtime/string_table.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/text_ids.h"

namespace {

TEST(LoadResString, TheClassLibrarysTexts) {
    const struct {
        unsigned Id;
        const char* Text;
    } cases[] = {
        {SFCreateError, "Kann Datei %s nicht erstellen"},       {SWriteError, "Stream-Write-Fehler "},
        {SResNotFound, "Ressource %s nicht gefunden"},          {SOutOfMemory, "Speicher reicht nicht aus"},
        {SException, "Exception %s im Modul %s bei %p.\n%s%s"}, {SExceptTitle, "Anwendungsfehler"},
    };
    for (const auto& c : cases) EXPECT_EQ(runtime::LoadResString(c.Id), c.Text) << c.Id;
}

TEST(LoadResString, ALongTextComesWhole) {
    std::string expected = "Ein langer Text: ";
    // 17 characters and 80 times 10 make 817, all of which have to come back.
    for (int i = 0; i < 80; ++i) expected += "abcdefghij";
    EXPECT_EQ(runtime::LoadResString(100), expected);
}

TEST(LoadResString, AMissingIdGivesAnEmptyText) { EXPECT_EQ(runtime::LoadResString(101), ""); }

}  // namespace
