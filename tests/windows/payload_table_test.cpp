/*
 * Guards the payload table's layout: row order, unique names, which files are stored plain, and
 * the position of the setup engine. A change to the table that breaks one of these rules fails
 * here.
 */
#include "payload_table/payload_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

bool EndsInUnderscore(const std::string& name) { return !name.empty() && name.back() == '_'; }

// Rows count from 0 and resources from 1, so row 0 is Test1 and row 22 is Test23.
TEST(PayloadTable, RowNIsResourceTestN) {
    ASSERT_EQ(launcher::PayloadRowCount, 23u);
    for (std::size_t row = 0; row < launcher::PayloadRowCount; ++row)
        EXPECT_EQ(launcher::PayloadTable[row].ResourceName, "Test" + std::to_string(row + 1));
}

TEST(PayloadTable, NamesAreUniqueBareFileNames) {
    // A set drops duplicates, so a repeated name leaves fewer than PayloadRowCount entries.
    std::set<std::string> resources;
    std::set<std::string> files;
    for (const launcher::PayloadEntry& row : launcher::PayloadTable) {
        resources.insert(row.ResourceName);
        files.insert(row.FileName);
        EXPECT_EQ(std::string(row.FileName).find_first_of("\\/:"), std::string::npos) << row.FileName;
    }
    EXPECT_EQ(resources.size(), launcher::PayloadRowCount);
    EXPECT_EQ(files.size(), launcher::PayloadRowCount);
}

// A file name without an underscore at the end marks a row as stored plain.
TEST(PayloadTable, FiveRowsAreStoredPlain) {
    std::set<std::string> plain;
    for (const launcher::PayloadEntry& row : launcher::PayloadTable)
        if (!EndsInUnderscore(row.FileName)) plain.insert(row.FileName);
    EXPECT_EQ(plain, (std::set<std::string>{"GalleryGuide.pdf", "Notes.txt", "Terms.txt", "regdata.dat", "Setup.lst"}));
}

TEST(PayloadTable, Row22IsTheSetupEngineThatUnpacksToSetupExe) {
    // Compares addresses, so SetupEngineRow must refer to the table's own entry; index 21 is the
    // 22nd row.
    EXPECT_EQ(&launcher::SetupEngineRow, &launcher::PayloadTable[21]);
    EXPECT_STREQ(launcher::SetupEngineRow.FileName, "Setup.ex_");
    EXPECT_STREQ(launcher::SetupEngineFileName, "Setup.exe");
    for (const launcher::PayloadEntry& row : launcher::PayloadTable)
        EXPECT_STRNE(row.FileName, launcher::SetupEngineFileName) << "Setup.exe is not a row";
}

}  // namespace
