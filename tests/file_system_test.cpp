// Output files on disk: written under a temporary name beside the final one,
// put in place whole, or removed on failure.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "driver/file_system.h"

namespace tarnex {
namespace {

class DiskOutput : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tarnex_fs_" + std::to_string(std::random_device{}()) + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
    }
    std::filesystem::path dir_;
};

TEST_F(DiskOutput, CommitPutsTheWholeFileInPlaceAndReplacesAnOldOne) {
    DiskFileSystem fs;
    { std::ofstream(path("OUT.TX3")) << "old"; }
    auto file = fs.create(path("OUT.TX3"));
    ASSERT_NE(file, nullptr);
    file->write("new ");
    file->write(std::string(3 << 20, 'x'));            // larger than the write buffer
    EXPECT_EQ(*fs.read_file(path("OUT.TX3")), "old");  // untouched until complete
    std::string reason;
    ASSERT_TRUE(file->commit(reason)) << reason;
    EXPECT_EQ(fs.read_file(path("OUT.TX3"))->size(), 4u + (3u << 20));
    EXPECT_EQ(entries(), 1u);  // no temporary file left
}

TEST_F(DiskOutput, AbandonedFileLeavesNothing) {
    DiskFileSystem fs;
    {
        auto file = fs.create(path("OUT.TX3"));
        ASSERT_NE(file, nullptr);
        file->write("part");
    }  // destroyed without commit
    EXPECT_EQ(entries(), 0u);
}

TEST_F(DiskOutput, CommitThatCannotRenameFailsAndRemovesTheTemporaryFile) {
    DiskFileSystem fs;
    auto file = fs.create(path("OUT.TX3"));
    ASSERT_NE(file, nullptr);
    file->write("part");
    std::filesystem::create_directories(dir_ / "OUT.TX3" / "inside");  // a folder takes the name meanwhile
    std::string reason;
    EXPECT_FALSE(file->commit(reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(entries(), 1u);  // only the folder
}

TEST_F(DiskOutput, MissingFolderCannotBeCreatedOrRead) {
    DiskFileSystem fs;
    EXPECT_EQ(fs.create(path("nowhere/OUT.TX3")), nullptr);
    std::filesystem::create_directories(dir_ / "DIR.TX3");
    EXPECT_EQ(fs.create(path("DIR.TX3")), nullptr);  // a folder is no output file either
    EXPECT_FALSE(fs.read_file(path("nowhere/IN.DXF")).has_value());
    EXPECT_FALSE(fs.read_file(dir_.string()).has_value());  // a folder is no input file
}

TEST_F(DiskOutput, SameFileThroughAnotherSpelling) {
    DiskFileSystem fs;
    { std::ofstream(path("X.TX3")) << "x"; }
    EXPECT_TRUE(fs.same_file(path("X.TX3"), (dir_ / "." / "X.TX3").string()));
    EXPECT_FALSE(fs.same_file(path("X.TX3"), path("Y.TX3")));
}

// A whole run on a file system too small for its output: the failure is
// reported naming the file, nothing is left behind, and the status is 1.
TEST(DiskFull, RunStopsWithStatusOneAndLeavesNoFile) {
    const std::filesystem::path mount_point =
        std::filesystem::temp_directory_path() / ("tarnex_full_" + std::to_string(::getpid()));
    std::filesystem::create_directories(mount_point);
    const std::string mp = mount_point.string();
    if (std::system(("mount -t tmpfs -o size=64k tmpfs " + mp + " 2>/dev/null").c_str()) != 0) {
        std::filesystem::remove(mount_point);
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    {
        // A drawing whose TX3 file is far larger than 64 KiB.
        std::ofstream dxf(mount_point / "BIG.DXF");
        dxf << "0\nSECTION\n2\nENTITIES\n";
        for (int i = 0; i < 2000; ++i) dxf << "0\nPOINT\n10\n" << i << "\n";
        dxf << "0\nENDSEC\n0\nEOF\n";
    }
    const std::string command = "cd " + mp + " && " TARNEX_BINARY " BIG.DXF >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    std::string err;
    {
        std::ifstream err_file(mount_point / "err.txt");
        err.assign(std::istreambuf_iterator<char>(err_file), {});
    }  // closed before the file system is unmounted
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mount_point)) names.push_back(entry.path().filename());
    std::system(("umount " + mp).c_str());
    std::filesystem::remove_all(mount_point);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << err;
    EXPECT_NE(err.find("\nError writing BIG.TX3: No space left on device\n"), std::string::npos) << err;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"BIG.DXF", "err.txt", "out.txt"}));
}

}  // namespace
}  // namespace tarnex
