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

// Another process that holds file open without sharing, from the moment the
// constructor returns with Holding() true until Release.
class TFileHolder {
   public:
    explicit TFileHolder(const std::string& file) {
        const std::string name = "lzh-hold-" + std::to_string(GetCurrentProcessId());
        Held = CreateEventA(nullptr, TRUE, FALSE, (name + ".held").c_str());
        ReleaseEvent = CreateEventA(nullptr, TRUE, FALSE, (name + ".release").c_str());
        std::string command = "\"" LZH_HOLD_FILE_EXE "\" \"" + file + "\" \"" + name + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        Started = Held != nullptr && ReleaseEvent != nullptr &&
                  CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &Process) != 0;
        // Until the holder holds the file, or has ended; the bound only ends a test that hangs.
        if (Started) {
            const HANDLE either[] = {Held, Process.hProcess};
            WaitForMultipleObjects(2, either, FALSE, HolderTimeoutMs);
        }
    }
    ~TFileHolder() {
        Release();
        if (Held != nullptr) CloseHandle(Held);
        if (ReleaseEvent != nullptr) CloseHandle(ReleaseEvent);
    }
    TFileHolder(const TFileHolder&) = delete;
    TFileHolder& operator=(const TFileHolder&) = delete;

    bool Holding() const {
        return Started && WaitForSingleObject(Held, 0) == WAIT_OBJECT_0 &&
               WaitForSingleObject(Process.hProcess, 0) == WAIT_TIMEOUT;
    }
    void Release() {
        if (!Started) return;
        SetEvent(ReleaseEvent);
        WaitForSingleObject(Process.hProcess, HolderTimeoutMs);
        CloseHandle(Process.hThread);
        CloseHandle(Process.hProcess);
        Started = false;
    }

   private:
    HANDLE Held = nullptr;
    HANDLE ReleaseEvent = nullptr;
    PROCESS_INFORMATION Process{};
    bool Started = false;
};

TEST(DriverWin32Test, InputHeldOpenByAnotherProcess) {
    testsupport::TTempDir dir;
    lzh::InFileName = dir / "Setup.ex_";
    lzh::OutFileName = dir / "Setup.exe";
    testsupport::WriteFile(lzh::InFileName, testsupport::TStreamBuilder().Literal('M').Copy(9, 0).File(10));

    TFileHolder holder(lzh::InFileName);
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
