// The driver against the real Windows file API: an input that another process
// holds open without sharing cannot be opened, and the call after it succeeds;
// UTF-8 paths in folders of every script are opened exactly; a device is written into.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "lzh/bootstrap/driver.h"
#include "lzh/common/errors.h"
#include "support/files.h"
#include "support/stream_builder.h"
#include "support/temp_dir.h"
#include "support/wide_paths.h"

namespace {

// Far more than a process start takes on a loaded machine under Wine.
constexpr DWORD HolderTimeoutMs = 300000;

class TFileHolder {
   public:
    TFileHolder(const std::string& file, const std::string& marker) : Marker(marker) {
        std::string command = "\"" LZH_HOLD_FILE_EXE "\" \"" + file + "\" \"" + marker + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        Started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &Process) != 0;
        // Until the holder says it holds the file, or has ended; the bound only ends a test that hangs.
        for (DWORD waited = 0; Started && !testsupport::Exists(marker) && waited < HolderTimeoutMs; waited += 20)
            if (WaitForSingleObject(Process.hProcess, 20) == WAIT_OBJECT_0) break;
    }
    ~TFileHolder() { Release(); }

    bool Holding() const { return Started && testsupport::Exists(Marker); }
    void Release() {
        if (!Started) return;
        DeleteFileA(Marker.c_str());
        WaitForSingleObject(Process.hProcess, HolderTimeoutMs);
        CloseHandle(Process.hThread);
        CloseHandle(Process.hProcess);
        Started = false;
    }

   private:
    std::string Marker;
    PROCESS_INFORMATION Process{};
    bool Started = false;
};

TEST(DriverWin32Test, InputHeldOpenByAnotherProcess) {
    testsupport::TTempDir dir;
    lzh::InFileName = dir / "Setup.ex_";
    lzh::OutFileName = dir / "Setup.exe";
    testsupport::WriteFile(lzh::InFileName, testsupport::TStreamBuilder().Literal('M').Copy(9, 0).File(10));

    TFileHolder holder(lzh::InFileName, dir / "held.marker");
    ASSERT_TRUE(holder.Holding());
    try {
        lzh::DecompressLzhFile();
        FAIL() << "a held input must not open";
    } catch (const lzh::ELibraryError& e) {
        EXPECT_EQ(std::string(e.what()), "Lzrw1 : Inputfile " + lzh::InFileName + " not found !");
    }
    EXPECT_FALSE(testsupport::Exists(lzh::OutFileName)) << "no output is created";

    holder.Release();
    EXPECT_EQ(lzh::TryDecompressLzhFile(), 1);
    EXPECT_EQ(testsupport::ReadFile(lzh::OutFileName), testsupport::TBytes(10, 'M'));
}

TEST(DriverWin32Test, PathsInEveryScriptAreOpenedExactly) {
    const testsupport::TBytes packed = testsupport::TStreamBuilder().Literal('M').Copy(9, 0).File(10);
    for (const std::string& name : testsupport::ProfileNames()) {
        SCOPED_TRACE(name);
        const testsupport::TWideTempDir dir(name);
        lzh::InFileName = dir / (name + ".ex_");
        lzh::OutFileName = dir / (name + ".exe");
        testsupport::PutFile(lzh::InFileName, std::string(packed.begin(), packed.end()));
        // An earlier, longer output is emptied and reused.
        testsupport::PutFile(lzh::OutFileName, std::string(5000, 'x'));
        EXPECT_EQ(lzh::TryDecompressLzhFile(), 1);
        EXPECT_EQ(testsupport::Content(lzh::OutFileName), std::string(10, 'M'));
        // Nothing under a best-fit or code-page spelling of the name.
        EXPECT_EQ(testsupport::Names(dir.path()), (std::vector<std::string>{name + ".ex_", name + ".exe"}));
        lzh::InFileName = dir / "absent.ex_";
        try {
            lzh::DecompressLzhFile();
            ADD_FAILURE() << "an absent input opened";
        } catch (const lzh::ELibraryError& e) {
            EXPECT_EQ(std::string(e.what()), "Lzrw1 : Inputfile " + lzh::InFileName + " not found !");
        }
    }
}

// NUL opens as a character device, not a disk file: it is written into, never
// replaced by a file, and the decoding succeeds.
TEST(DriverWin32Test, TheNulDeviceIsWrittenInto) {
    testsupport::TTempDir dir;
    lzh::InFileName = dir / "Setup.ex_";
    testsupport::WriteFile(lzh::InFileName, testsupport::TStreamBuilder().Literal('M').Copy(9, 0).File(10));
    lzh::OutFileName = "NUL";
    EXPECT_EQ(lzh::TryDecompressLzhFile(), 1);
    EXPECT_EQ(testsupport::FolderNames(dir.path()), std::vector<std::string>{"Setup.ex_"}) << "no temporary file left";
}

}  // namespace
