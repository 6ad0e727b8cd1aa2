// Files on disk: inputs mapped or read whole; outputs written under a
// temporary name beside the final one, put in place whole, or removed on failure.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver/file_system.h"
#include "dxf/group_reader.h"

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
    // A complete file of the set, named in the folder.
    bool add_file(OutputSet& set, const std::string& name, const std::string& content) const {
        OutputFile* file = set.create(path(name));
        if (file == nullptr) return false;
        file->write(content);
        std::string reason;
        const bool finished = file->finish(reason);
        EXPECT_TRUE(finished) << name << ": " << reason;
        return finished;
    }
    // The names in the folder, sorted; a temporary name without its random letters.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            std::string name = entry.path().filename().string();
            const std::size_t mark = name.find(".tarnex-");
            if (mark != std::string::npos && name.size() == mark + 14) name.resize(mark + 8);
            all.push_back(name);
        }
        std::sort(all.begin(), all.end());
        return all;
    }
    // The files of `folder` named as temporary files are.
    static int temporaries_in(const std::filesystem::path& folder) {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            count += entry.path().filename().string().find(".tarnex-") != std::string::npos;
        return count;
    }
    std::filesystem::path dir_;
};

TEST_F(DiskOutput, CommitPutsEveryFileInPlaceTogether) {
    DiskFileSystem fs;
    { std::ofstream(path("OUT.TX3")) << "old"; }
    { std::ofstream(path("OUT2.TX3")) << "old 2"; }  // of an older, longer set
    auto set = fs.output_set();
    OutputFile* main = set->create(path("OUT.TX3"));
    ASSERT_NE(main, nullptr);
    main->write("new ");
    main->write(std::string(3 << 20, 'x'));  // larger than the write buffer
    std::string reason, failed;
    ASSERT_TRUE(main->finish(reason)) << reason;
    ASSERT_TRUE(add_file(*set, "OUT1.TX3", "one"));
    EXPECT_EQ(fs.read_file(path("OUT.TX3"))->bytes(), "old");  // untouched until the set is complete
    EXPECT_FALSE(fs.read_file(path("OUT1.TX3")).has_value());
    EXPECT_EQ(names(), (std::vector<std::string>{".OUT.TX3.tarnex-", ".OUT1.TX3.tarnex-", "OUT.TX3", "OUT2.TX3"}));

    ASSERT_TRUE(set->commit(failed, reason)) << failed << reason;
    EXPECT_EQ(fs.read_file(path("OUT.TX3"))->bytes().size(), 4u + (3u << 20));
    EXPECT_EQ(fs.read_file(path("OUT1.TX3"))->bytes(), "one");
    EXPECT_EQ(fs.read_file(path("OUT2.TX3"))->bytes(), "old 2");
    EXPECT_EQ(names(), (std::vector<std::string>{"OUT.TX3", "OUT1.TX3", "OUT2.TX3"}));  // no temporary file left
}

// The old files are removed several at a time once the new ones are in place.
TEST_F(DiskOutput, CommitReplacingManyFilesLeavesOnlyTheNewContent) {
    DiskFileSystem fs;
    for (int count : {2, 20}) {
        SCOPED_TRACE(count);
        std::vector<std::string> expected;
        for (int i = 0; i < count; ++i) {
            const std::string name = "F" + std::to_string(i) + ".TX3";
            std::ofstream(path(name)) << std::string(static_cast<std::size_t>(5000 * i), 'o');
            expected.push_back(name);
        }
        auto set = fs.output_set();
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(add_file(*set, expected[static_cast<std::size_t>(i)], "new " + std::to_string(i)));
        std::string reason, failed;
        ASSERT_TRUE(set->commit(failed, reason)) << failed << reason;
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(fs.read_file(path(expected[static_cast<std::size_t>(i)]))->bytes(), "new " + std::to_string(i));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names(), expected);  // neither a second name nor a temporary file left
        for (const std::string& name : expected) std::filesystem::remove(path(name));
    }
}

TEST_F(DiskOutput, SetDroppedBeforeCommitLeavesTheOldFilesAndNothingElse) {
    DiskFileSystem fs;
    { std::ofstream(path("OUT.TX3")) << "old"; }
    {
        auto set = fs.output_set();
        OutputFile* main = set->create(path("OUT.TX3"));
        ASSERT_NE(main, nullptr);
        main->write("part");
        std::string reason;
        ASSERT_TRUE(main->finish(reason));
        ASSERT_NE(set->create(path("OUT1.TX3")), nullptr);
    }  // destroyed without commit
    EXPECT_EQ(names(), (std::vector<std::string>{"OUT.TX3"}));
    EXPECT_EQ(fs.read_file(path("OUT.TX3"))->bytes(), "old");
}

TEST_F(DiskOutput, RenameThatFailsBringsBackTheFilesReplacedBeforeIt) {
    for (bool old_main : {true, false}) {
        SCOPED_TRACE(old_main ? "main file replaced" : "main file new");
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        if (old_main) std::ofstream(path("OUT.TX3")) << "old";
        DiskFileSystem fs;
        auto set = fs.output_set();
        std::string reason, failed;
        for (const char* name : {"OUT.TX3", "OUT1.TX3"}) ASSERT_TRUE(add_file(*set, name, "new"));
        std::filesystem::create_directories(dir_ / "OUT1.TX3" / "inside");  // a folder takes the name meanwhile
        EXPECT_FALSE(set->commit(failed, reason));
        EXPECT_EQ(failed, path("OUT1.TX3"));
        EXPECT_FALSE(reason.empty());
        if (old_main) {
            EXPECT_EQ(fs.read_file(path("OUT.TX3"))->bytes(), "old");
            EXPECT_EQ(names(), (std::vector<std::string>{"OUT.TX3", "OUT1.TX3"}));  // only the old file and the folder
        } else {
            EXPECT_EQ(names(), (std::vector<std::string>{"OUT1.TX3"}));
        }
    }
}

TEST_F(DiskOutput, ReplacedFileKeepsItsPermissions) {
    using std::filesystem::perms;
    DiskFileSystem fs;
    { std::ofstream(path("OUT.TX3")) << "old"; }
    std::filesystem::permissions(path("OUT.TX3"), perms::owner_read | perms::owner_write | perms::group_read);
    const perms fresh_mode = [&] {
        { std::ofstream(path("FRESH")) << ""; }
        const perms p = std::filesystem::status(path("FRESH")).permissions();
        std::filesystem::remove(path("FRESH"));
        return p;
    }();
    auto set = fs.output_set();
    std::string reason, failed;
    for (const char* name : {"OUT.TX3", "OUT1.TX3"}) ASSERT_TRUE(add_file(*set, name, ""));
    ASSERT_TRUE(set->commit(failed, reason)) << reason;
    EXPECT_EQ(std::filesystem::status(path("OUT.TX3")).permissions(),
              perms::owner_read | perms::owner_write | perms::group_read);
    EXPECT_EQ(std::filesystem::status(path("OUT1.TX3")).permissions(), fresh_mode);  // a new file as any other
}

// A final name that is a symbolic link stays a link: the new content lands
// at the end of its chain of links, whose folder holds the temporary file.
TEST_F(DiskOutput, SymbolicLinkStaysALinkAndItsTargetIsReplaced) {
    namespace sfs = std::filesystem;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, target
        const char* lands;                                       // the file that gets the content, or nullptr
    };
    const std::string store = (dir_ / "store").string();
    const std::vector<Case> cases = {
        {"relative link", {{"OUT.TX3", "store/OLD.TX3"}}, "store/OLD.TX3"},
        {"absolute link", {{"OUT.TX3", store + "/OLD.TX3"}}, "store/OLD.TX3"},
        {"chain of links", {{"OUT.TX3", "MID"}, {"MID", "store/OLD.TX3"}}, "store/OLD.TX3"},
        {"link to a link in its folder", {{"OUT.TX3", "store/MID"}, {"store/MID", "OLD.TX3"}}, "store/OLD.TX3"},
        {"dangling link", {{"OUT.TX3", "store/NEW.TX3"}}, "store/NEW.TX3"},
        {"loop", {{"OUT.TX3", "MID"}, {"MID", "OUT.TX3"}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sfs::remove_all(dir_);
        sfs::create_directories(dir_ / "store");
        { std::ofstream(path("store/OLD.TX3")) << "old"; }
        for (const auto& [name, target] : c.links) sfs::create_symlink(target, dir_ / name);
        DiskFileSystem fs;
        auto set = fs.output_set();
        if (c.lands == nullptr) {
            EXPECT_EQ(set->create(path("OUT.TX3")), nullptr);
            continue;
        }
        ASSERT_TRUE(add_file(*set, "OUT.TX3", "new"));
        EXPECT_EQ(temporaries_in(dir_), 0) << "none beside the link";
        EXPECT_EQ(temporaries_in(dir_ / "store"), 1) << "one beside the target";
        EXPECT_EQ(fs.read_file(path("store/OLD.TX3"))->bytes(), "old");
        std::string reason, failed;
        ASSERT_TRUE(set->commit(failed, reason)) << failed << ": " << reason;
        EXPECT_TRUE(sfs::is_symlink(sfs::symlink_status(path("OUT.TX3"))));
        EXPECT_EQ(sfs::read_symlink(path("OUT.TX3")), c.links.front().second);
        EXPECT_EQ(fs.read_file(path(c.lands))->bytes(), "new");
        EXPECT_EQ(fs.read_file(path("OUT.TX3"))->bytes(), "new");
        EXPECT_EQ(temporaries_in(dir_ / "store"), 0);
    }
}

TEST_F(DiskOutput, MissingFolderCannotBeCreatedOrRead) {
    DiskFileSystem fs;
    auto set = fs.output_set();
    EXPECT_EQ(set->create(path("nowhere/OUT.TX3")), nullptr);
    std::filesystem::create_directories(dir_ / "DIR.TX3");
    EXPECT_EQ(set->create(path("DIR.TX3")), nullptr);  // a folder is no output file either
    EXPECT_FALSE(fs.read_file(path("nowhere/IN.DXF")).has_value());
    EXPECT_FALSE(fs.read_file(dir_.string()).has_value());  // a folder is no input file
}

TEST_F(DiskOutput, SameFileThroughAnotherSpelling) {
    DiskFileSystem fs;
    { std::ofstream(path("X.TX3")) << "x"; }
    EXPECT_TRUE(fs.same_file(path("X.TX3"), (dir_ / "." / "X.TX3").string()));
    EXPECT_FALSE(fs.same_file(path("X.TX3"), path("Y.TX3")));
}

// Input: a regular file is mapped, a FIFO read whole; either way the reader
// sees the same groups, up to the last byte of a file that fills its pages
// exactly and ends without a line feed.
TEST_F(DiskOutput, InputIsMappedOrReadAndReadsToItsLastByte) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::string text;
    for (int i = 0; text.size() < 2 * page; ++i) text += "  0\r\nPOINT\r\n 10\r\n" + std::to_string(i) + ".5\r\n";
    text.resize(2 * page);
    text.back() = '7';  // the last value line has no line end
    { std::ofstream(path("IN.DXF"), std::ios::binary) << text; }
    std::vector<std::string> expected;
    {
        GroupReader reader{std::string(text)};
        for (dxf_group g; reader.read_group(g) == 1;) expected.push_back(std::string(g.text_view()));
    }
    ASSERT_GT(expected.size(), 100u);
    EXPECT_NE(expected.back(), expected[expected.size() - 3]);

    DiskFileSystem fs;
    std::optional<InputData> mapped = fs.read_file(path("IN.DXF"));
    ASSERT_TRUE(mapped.has_value());
    EXPECT_TRUE(mapped->mapped());
    EXPECT_EQ(mapped->bytes(), text);
    GroupReader reader(std::move(*mapped));
    std::vector<std::string> got;
    for (dxf_group g; reader.read_group(g) == 1;) got.push_back(std::string(g.text_view()));
    EXPECT_EQ(got, expected);

    ASSERT_EQ(::mkfifo(path("FIFO.DXF").c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(path("FIFO.DXF"), std::ios::binary) << text; });
    std::optional<InputData> piped = fs.read_file(path("FIFO.DXF"));
    writer.join();
    ASSERT_TRUE(piped.has_value());
    EXPECT_FALSE(piped->mapped());
    EXPECT_EQ(piped->bytes(), text);

    { std::ofstream(path("EMPTY.DXF")); }
    std::optional<InputData> empty = fs.read_file(path("EMPTY.DXF"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->bytes(), "");
}

// A mapped input that another process cuts short: reading it does not end
// the process, the bytes that are gone read as zeros, and the data tells it
// changed; a file that grows or is left alone has not changed.
TEST_F(DiskOutput, MappedInputCutShortReadsZerosAndTellsItChanged) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::string text;
    for (int i = 0; text.size() < 3 * page + 100; ++i) text += "0\nPOINT\n10\n" + std::to_string(i) + "\n";
    struct Case {
        const char* what;
        std::size_t length;  // the file's length after the cut (or growth)
        bool changed;
    };
    const Case cases[] = {
        {"cut to nothing", 0, true},
        {"cut within the first page", 10, true},
        {"cut at a page boundary", 2 * page, true},
        {"cut within its last page", 3 * page + 50, true},
        {"left alone", text.size(), false},
        {"grown", text.size() + 2 * page, false},
    };
    DiskFileSystem fs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        { std::ofstream(path("IN.DXF"), std::ios::binary) << text; }
        std::optional<InputData> data = fs.read_file(path("IN.DXF"));
        ASSERT_TRUE(data.has_value());
        ASSERT_TRUE(data->mapped());
        std::filesystem::resize_file(path("IN.DXF"), c.length);
        const std::string_view bytes = data->bytes();
        ASSERT_EQ(bytes.size(), text.size());
        // Every byte is read; those past the cut are zeros, those before it stay.
        const std::size_t kept = std::min(c.length, text.size());
        EXPECT_EQ(bytes.substr(0, kept), std::string_view(text).substr(0, kept));
        EXPECT_EQ(bytes.substr(kept), std::string(text.size() - kept, '\0'));
        EXPECT_EQ(data->changed(), c.changed);
        // A reader over it reads what a reader of those bytes in memory reads.
        auto groups = [](GroupReader& reader) {
            int count = 0;
            for (dxf_group g; reader.read_group(g) == 1;) ++count;
            return count;
        };
        GroupReader in_memory{std::string(bytes)};
        GroupReader reader(std::move(*data));
        EXPECT_EQ(groups(reader), groups(in_memory));
        EXPECT_EQ(reader.input_changed(), c.changed);
    }
    EXPECT_FALSE(InputData(std::string(text)).changed());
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
