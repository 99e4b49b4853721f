/*
 * Checks that a WriteFile failure reaches the caller of WriteBuffer as EWriteError, using a source
 * buffer the system cannot read.
 */
#include "runtime/file_stream.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "runtime/errors.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TTempDir;

// A page that is reserved but not committed: WriteFile cannot read from it and fails.
TEST(TFileStream, AWriteTheSystemRefusesRaisesEWriteError) {
    const TTempDir dir;
    void* unreadable = VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(unreadable, nullptr);
    {
        runtime::TFileStream stream(CreateFileA((dir / "out.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
        try {
            stream.WriteBuffer(unreadable, 4096);
            // Does not end the test, so the reserved page is still released below.
            ADD_FAILURE() << "no EWriteError";
        } catch (const runtime::EWriteError& error) {
            // The comparison is exact, including the space at the end of the message.
            EXPECT_EQ(error.message(), "Stream-Write-Fehler ");
        }
    }
    // MEM_RELEASE requires a size of 0 and frees the whole reservation.
    VirtualFree(unreadable, 0, MEM_RELEASE);
}

}  // namespace
