/*
 * Checks the unpacking of Setup.ex_ into Setup.exe while another handle has the packed file open.
 * Each case packs a small engine into a new extraction folder, opens the file with a certain share
 * mode, runs UnpackSetupEngine and compares either the unpacked content or the error text.
 */
#include "launcher/engine_unpacking.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "launcher/safe_extraction/safety_error.h"
#include "lzh/compress/encoder.h"
#include "support/wide_paths.h"
#include "test_base.h"

namespace {

// The handle ends with the function, so the holder's open that follows does not collide with the
// writing.
void PutPackedEngine(const launcher::TExtractionFolder& folder) {
    const std::string engine = "MZ a setup engine";
    const std::vector<std::uint8_t> packed =
        lzh::EncodeLzh(reinterpret_cast<const std::uint8_t*>(engine.data()), engine.size(), lzh::TParseMode::Greedy);
    const launcher::TOwnedHandle file = folder.CreateFile("Setup.ex_");
    DWORD written = 0;
    WriteFile(file.Get(), packed.data(), static_cast<DWORD>(packed.size()), &written, nullptr);
}

// Another program holding Setup.ex_ open: one that shares reading does not
// stop the run; one that does not is named as what stops it, not as a file
// that is missing.
TEST(UnpackSetupEngine, AHeldSetupExIsReadWhenSharedAndReportedAsHeldWhenNot) {
    const testsupport::TTestBase dir("unpacking");
    const launcher::TBaseFolder base = dir.Open();
    const struct {
        const char* Case;
        // Decides what others may do while the holder is open: FILE_SHARE_READ admits those who
        // ask for reading alone, 0 admits nobody.
        DWORD HolderShare;
        bool Unpacks;
    } cases[] = {
        {"read, sharing everything", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
        {"read, sharing reading", FILE_SHARE_READ, true},
        {"read, sharing nothing", 0, false},
    };
    for (const auto& c : cases) {
        // A new folder for each case, because CreateFile refuses a Setup.ex_ that already exists.
        const launcher::TExtractionFolder folder(base);
        PutPackedEngine(folder);
        const HANDLE holder = CreateFileW(testsupport::Wide(folder.PathOf("Setup.ex_")).c_str(), GENERIC_READ,
                                          c.HolderShare, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE) << c.Case;
        std::string message;
        try {
            launcher::UnpackSetupEngine(folder);
        } catch (const launcher::EEngineStartError& error) {
            // Stays empty when nothing is thrown; an exception of another type is not caught and
            // fails the test.
            message = error.what();
        }
        CloseHandle(holder);
        if (c.Unpacks) {
            EXPECT_EQ(message, "") << c.Case;
            EXPECT_EQ(testsupport::Content(folder.PathOf("Setup.exe")), "MZ a setup engine") << c.Case;
        } else {
            EXPECT_NE(message.find(folder.PathOf("Setup.ex_")), std::string::npos) << c.Case << ": " << message;
            EXPECT_NE(message.find("anderen Programm"), std::string::npos) << c.Case << ": " << message;
            // A refused run must not leave a Setup.exe behind, not even an empty one.
            EXPECT_FALSE(testsupport::EntryExists(folder.PathOf("Setup.exe"))) << c.Case;
        }
    }
}

}  // namespace
