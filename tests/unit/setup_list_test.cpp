// The demo setup engine's list file and the check of the names it gives: the
// names come from outside and decide where files are written.
#include <gtest/gtest.h>

#include <string>

#include "file_name_check.h"
#include "setup_list.h"

namespace {

struct TNameCase {
    const char* Name;
    const char* Fault;  // "" for a name that is accepted
};

TEST(FileNameCheckTest, AcceptsPlainNamesAndRefusesEveryWayOutOfTheFolder) {
    // The rows also fix which fault wins. ".." counts as a folder though it ends in a dot, while
    // "..." is reported for its ending. A device name is compared without regard to case, on the
    // part before the dot and without trailing spaces, so "Aux .dat" is refused; that part must
    // match as a whole, which lets "console.exe" and "com10.dll" through.
    const TNameCase cases[] = {
        {"brivante.exe", ""},
        {"imgcore64.dll", ""},
        {"a..b.dat", ""},
        {"Liesmich f\xC3\xBCr alle.txt", ""},
        {"\xE6\x9D\x8E\xE5\xB0\x8F\xE9\xBE\x8D.exe", ""},
        {"console.exe", ""},
        {"com10.dll", ""},
        {"", "the name is empty"},
        {".", "the name stands for a folder"},
        {"..", "the name stands for a folder"},
        {"..\\escape.exe", "the name holds a path separator"},
        {"sub/escape.exe", "the name holds a path separator"},
        {"\\\\server\\share\\x.exe", "the name holds a path separator"},
        {"\\Windows\\x.exe", "the name holds a path separator"},
        {"C:x.exe", "the name holds a drive or stream colon"},
        {"x.exe:hidden", "the name holds a drive or stream colon"},
        {"a<b", "the name holds a character that Windows does not allow in names"},
        {"a|b", "the name holds a character that Windows does not allow in names"},
        {"what?.exe", "the name holds a character that Windows does not allow in names"},
        {"*.exe", "the name holds a character that Windows does not allow in names"},
        {"say\"hi\"", "the name holds a character that Windows does not allow in names"},
        {"tab\there", "the name holds a character that Windows does not allow in names"},
        {"...", "the name ends in a dot or a space, which Windows drops"},
        {"brivante.exe.", "the name ends in a dot or a space, which Windows drops"},
        {"brivante.exe ", "the name ends in a dot or a space, which Windows drops"},
        {"CON", "the name is a device's"},
        {"nul.txt", "the name is a device's"},
        {"Aux .dat", "the name is a device's"},
        {"com1.dll", "the name is a device's"},
        {"LPT9", "the name is a device's"},
    };
    // The name is added to the message because one line checks all rows.
    for (const TNameCase& c : cases) EXPECT_EQ(engine::FileNameFault(c.Name), c.Fault) << '"' << c.Name << '"';
}

TEST(SetupListTest, ReadsTheFilesSectionAndSkipsTheRest) {
    // Mixes line ends of both kinds and leaves the last line without one. The section's name is
    // found despite its spaces and small letters, and spaces around the names are dropped. The
    // entry under [Options] has the same stored name as a later one but does not make that one a
    // duplicate.
    const std::string text =
        "; written by make_payload\r\n"
        "[Options]\r\n"
        "brivante.ex_=ignored.exe\r\n"
        "\r\n"
        "[ files ]\r\n"
        "brivante.ex_=brivante.exe\r\n"
        "  Gallery.ex_ =  Gallery.exe  \r\n"
        "; a comment\r\n"
        "lang1.da_=lang1.dat\n"
        "last.dl_=last.dll";
    const engine::TSetupList list = engine::ParseSetupList(text);
    // An assertion, since the loop below indexes the expected names by the size of the list.
    ASSERT_EQ(list.Entries.size(), 4u);
    const char* const expected[][2] = {{"brivante.ex_", "brivante.exe"},
                                       {"Gallery.ex_", "Gallery.exe"},
                                       {"lang1.da_", "lang1.dat"},
                                       {"last.dl_", "last.dll"}};
    const int lines[] = {6, 7, 9, 10};
    for (std::size_t i = 0; i < list.Entries.size(); ++i) {
        EXPECT_EQ(list.Entries[i].StoredName, expected[i][0]);
        EXPECT_EQ(list.Entries[i].InstalledName, expected[i][1]);
        EXPECT_EQ(list.Entries[i].Line, lines[i]);
        EXPECT_EQ(list.Entries[i].Refusal, "");
    }
    EXPECT_TRUE(list.Faults.empty());
}

TEST(SetupListTest, RefusesBadNamesAndReportsLinesThatAreNoEntries) {
    // Two outcomes are told apart. A line with a bad installed name stays in the list and carries
    // its refusal; a line that cannot be an entry, or repeats a stored name, goes to Faults and
    // leaves no entry. Of the seven lines after the heading, four become entries and three become
    // faults.
    const std::string text =
        "[Files]\n"
        "one.ex_=one.exe\n"
        "two.ex_=..\\..\\Windows\\two.exe\n"
        "three.ex_=ONE.EXE\n"
        "ONE.ex_=again.exe\n"
        "no equals sign\n"
        "=nameless.exe\n"
        "four.ex_=\n";
    const engine::TSetupList list = engine::ParseSetupList(text);
    ASSERT_EQ(list.Entries.size(), 4u);
    EXPECT_EQ(list.Entries[0].Refusal, "");
    EXPECT_EQ(list.Entries[1].Refusal, "the name holds a path separator");
    EXPECT_EQ(list.Entries[2].Refusal, "an earlier member is installed under this name");
    EXPECT_EQ(list.Entries[3].StoredName, "four.ex_");
    EXPECT_EQ(list.Entries[3].Refusal, "the name is empty");
    // The faults come in the order of their lines. Stored names are also compared without regard
    // to case, so ONE.ex_ repeats one.ex_, and the message keeps the spelling of the second.
    EXPECT_EQ(list.Faults, (std::vector<std::string>{"line 5: ONE.ex_ is listed a second time",
                                                     "line 6: no \"=\" between a stored and an installed name",
                                                     "line 7: no stored name before the \"=\""}));
}

}  // namespace
