// Every well-formed file of the shared vectors, and the repository's own golden
// files, decode exactly through the file driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lzh/bootstrap/driver.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

// The NAME of every NAME.lzh in a folder that has its NAME.raw beside it.
std::vector<std::string> PairsIn(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::filesystem::path p = entry.path();
        if (p.extension() == ".lzh" && std::filesystem::exists(std::filesystem::path(p).replace_extension(".raw")))
            names.push_back(p.stem().string());
    }
    return names;
}

void ExpectAllDecode(const std::string& dir) {
    const std::vector<std::string> names = PairsIn(dir);
    if (names.empty()) GTEST_SKIP() << "no vectors in " << dir;
    testsupport::TTempDir out;
    for (const std::string& name : names) {
        lzh::InFileName = dir + "/" + name + ".lzh";
        lzh::OutFileName = out / (name + ".out");
        ASSERT_EQ(lzh::TryDecompressLzhFile(), 1) << name;
        EXPECT_TRUE(testsupport::ReadFile(lzh::OutFileName) == testsupport::ReadFile(dir + "/" + name + ".raw"))
            << name;
    }
}

TEST(VectorsTest, SharedVectorsDecodeExactly) { ExpectAllDecode(testsupport::VectorDir()); }

TEST(VectorsTest, RepositoryGoldenFilesDecodeExactly) {
    ASSERT_FALSE(PairsIn(testsupport::DataDir()).empty()) << "golden files are part of the repository";
    ExpectAllDecode(testsupport::DataDir());
}

}  // namespace
