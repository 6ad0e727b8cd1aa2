// The TX3 files of a run as one set, seen from outside: the built program on
// real files, started with closed standard descriptors, on a full file system,
// and stopped by signals at random points. The old set of files, or the new
// one, is always there whole, and no temporary file is left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace tarnex::test {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

std::string slurp(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void put(const fs::path& path, const std::string& content) {
    std::ofstream f(path, std::ios::binary);
    f << content;
    ASSERT_TRUE(f.good()) << path;
}

// Blocks B0, B1 ... each of `points` POINT entities, the k-th block's points
// at y = k + shift.
std::string blocks_drawing(int blocks, int points, int shift = 0) {
    std::string s = "0\nSECTION\n2\nBLOCKS\n";
    for (int b = 0; b < blocks; ++b) {
        s += "0\nBLOCK\n2\nB" + std::to_string(b) + "\n";
        for (int p = 0; p < points; ++p)
            s += "0\nPOINT\n10\n" + std::to_string(p) + "\n20\n" + std::to_string(b + shift) + "\n";
        s += "0\nENDBLK\n";
    }
    return s + "0\nENDSEC\n0\nEOF\n";
}

class RunOutputSet : public ::testing::Test {
protected:
    void SetUp() override {
        static int serial = 0;
        root_ =
            fs::temp_directory_path() / ("tarnex-set-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        fs::remove_all(root_);
        fs::create_directories(work());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path work() const { return root_ / "work"; }

    // Starts the program in `dir` with `args`; the descriptors in `closed` are
    // closed in the child, the others lead to /dev/null (0) and to files (1, 2).
    pid_t start(const fs::path& dir, const std::vector<std::string>& args, const std::vector<int>& closed = {}) const {
        const std::string out = (root_ / "stdout").string(), err = (root_ / "stderr").string();
        std::vector<std::string> argv_text = {"tarnex"};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int in_fd = ::open("/dev/null", O_RDONLY);
            const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 ||
                ::dup2(err_fd, 2) < 0 || ::chdir(dir.c_str()) != 0)
                ::_exit(120);
            for (int fd : {in_fd, out_fd, err_fd})
                if (fd > 2) ::close(fd);
            for (int fd : closed) ::close(fd);
            if (as_nobody_ && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(122);
            ::execv(TARNEX_BINARY, argv.data());
            ::_exit(121);
        }
        return pid;
    }
    static int wait_for(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
    int run(const fs::path& dir, const std::vector<std::string>& args, const std::vector<int>& closed = {}) const {
        return wait_for(start(dir, args, closed));
    }
    std::string err() const { return slurp(root_ / "stderr"); }
    std::string out() const { return slurp(root_ / "stdout"); }

    // Every file of `dir` but the input and its content; `temporaries` counts
    // the names of the documented temporary pattern.
    static Files files_in(const fs::path& dir, const std::string& input, int* temporaries = nullptr) {
        Files files;
        if (temporaries) *temporaries = 0;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name == input) continue;
            if (temporaries && name[0] == '.' && name.find(".tarnex-") != std::string::npos) ++*temporaries;
            files[name] = slurp(entry.path());
        }
        return files;
    }
    void restore(const fs::path& dir, const std::string& input, const Files& files) const {
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename() != input) fs::remove_all(entry.path());
        for (const auto& [name, content] : files) put(dir / name, content);
    }

    fs::path root_;
    bool as_nobody_ = false;  // the program runs as the user nobody (when started by root)
};

TEST_F(RunOutputSet, ClosedStandardDescriptorsTakeNoOutput) {
    put(work() / "IN.DXF", blocks_drawing(100, 3));
    ASSERT_EQ(run(work(), {"IN.DXF"}), 0) << err();
    const Files whole = files_in(work(), "IN.DXF");
    ASSERT_EQ(whole.size(), 2u);
    const std::vector<std::vector<int>> cases = {{2}, {1}, {0}, {0, 1, 2}};
    for (const std::vector<int>& closed : cases) {
        SCOPED_TRACE(::testing::PrintToString(closed));
        restore(work(), "IN.DXF", {});
        EXPECT_EQ(run(work(), {"IN.DXF"}, closed), 0);
        EXPECT_EQ(files_in(work(), "IN.DXF"), whole);  // byte for byte as with open streams
    }
}

TEST_F(RunOutputSet, ReplacedFilesKeepTheirModeAndAnOlderLongerSetKeepsItsRest) {
    put(work() / "IN.DXF", blocks_drawing(100, 1));
    const Files old = {{"IN.TX3", "old"}, {"IN1.TX3", "old 1"}, {"IN2.TX3", "old 2"}};
    restore(work(), "IN.DXF", old);
    fs::permissions(work() / "IN.TX3", fs::perms(0640));
    fs::permissions(work() / "IN1.TX3", fs::perms(0600));
    ASSERT_EQ(run(work(), {"IN.DXF"}), 0) << err();
    EXPECT_EQ(fs::status(work() / "IN.TX3").permissions(), fs::perms(0640));
    EXPECT_EQ(fs::status(work() / "IN1.TX3").permissions(), fs::perms(0600));
    const Files now = files_in(work(), "IN.DXF");
    EXPECT_EQ(now.at("IN1.TX3").substr(0, 20), "Part name=\"B95     \"");
    EXPECT_EQ(now.at("IN2.TX3"), "old 2");  // no part of the new set refers to it
}

// An output name that is a symbolic link into another folder: the run writes
// the link's target, and the link stays as it was.
TEST_F(RunOutputSet, SymlinkedOutputIsWrittenAtItsTarget) {
    put(work() / "IN.DXF", blocks_drawing(100, 2));
    ASSERT_EQ(run(work(), {"IN.DXF"}), 0) << err();
    const Files fresh = files_in(work(), "IN.DXF");
    restore(work(), "IN.DXF", {});
    fs::create_directories(root_ / "store");
    put(root_ / "store" / "IN.TX3", "old");
    fs::create_symlink("../store/IN.TX3", work() / "IN.TX3");
    ASSERT_EQ(run(work(), {"IN.DXF"}), 0) << err();
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(work() / "IN.TX3")));
    EXPECT_EQ(fs::read_symlink(work() / "IN.TX3"), "../store/IN.TX3");
    EXPECT_EQ(slurp(root_ / "store" / "IN.TX3"), fresh.at("IN.TX3"));
    int temporaries = -1;
    EXPECT_EQ(files_in(work(), "IN.DXF", &temporaries), fresh);  // the link reads as the new file
    EXPECT_EQ(temporaries, 0);
    EXPECT_EQ(files_in(root_ / "store", "", &temporaries).size(), 1u);
    EXPECT_EQ(temporaries, 0);
}

// A writable TX3 file in a folder that may not be written: no temporary file
// can be made beside it, so the run is refused, saying why, and the file
// stays as it was. A new file there is refused as before.
TEST_F(RunOutputSet, FolderThatMayNotBeWrittenIsNamedAsTheReason) {
    as_nobody_ = ::geteuid() == 0;
    put(work() / "IN.DXF", blocks_drawing(1, 1));
    put(work() / "IN.TX3", "old");
    fs::permissions(work() / "IN.TX3", fs::perms(0666));
    fs::permissions(work(), fs::perms(0555));
    fs::permissions(root_, fs::perms(0755));
    const int status = run(work(), {"IN.DXF"});
    const std::string first_err = err();
    const int new_status = run(work(), {"IN.DXF", "NEW"});
    const std::string new_err = err();
    fs::permissions(work(), fs::perms(0755));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 122) GTEST_SKIP() << "cannot run as the user nobody here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << first_err;
    EXPECT_EQ(first_err, kBanner + "Error opening IN.TX3 for output: Permission denied\n");
    EXPECT_TRUE(WIFEXITED(new_status) && WEXITSTATUS(new_status) == 1) << new_status << new_err;
    EXPECT_EQ(new_err, kBanner + "Error opening NEW.TX3 for output\n");
    EXPECT_EQ(files_in(work(), "IN.DXF"), (Files{{"IN.TX3", "old"}}));
}

// A small file system that the run fills: the file that fails is named and
// the old set stays as it was, byte for byte, with no temporary file beside it.
TEST_F(RunOutputSet, FullFileSystemLeavesTheOldSet) {
    const fs::path mount_point = root_ / "small";
    fs::create_directories(mount_point);
    if (std::system(("mount -t tmpfs -o size=192k tmpfs " + mount_point.string() + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    struct Case {
        const char* what;
        int blocks;
        int big_from;  // blocks from this one on have many points
        const char* failing;
    };
    const Case cases[] = {
        {"first continuation file", 100, 95, "IN1.TX3"},
        {"last of three files", 200, 191, "IN2.TX3"},
    };
    const Files old = {{"IN.TX3", "old"}, {"IN1.TX3", "old 1"}, {"IN2.TX3", "old 2"}, {"IN3.TX3", "old 3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dxf = blocks_drawing(c.big_from, 1);
        dxf.resize(dxf.size() - std::string("0\nENDSEC\n0\nEOF\n").size());
        std::string big = blocks_drawing(c.blocks - c.big_from, 900, c.big_from);
        dxf += big.substr(std::string("0\nSECTION\n2\nBLOCKS\n").size());
        put(root_ / "IN.DXF", dxf);
        restore(mount_point, "", old);
        const int status = run(mount_point, {(root_ / "IN.DXF").string(), "IN"});
        int temporaries = -1;
        const Files after = files_in(mount_point, "", &temporaries);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << err();
        const std::string message = std::string("Error writing ") + c.failing + ": No space left on device\n";
        EXPECT_EQ(err().substr(err().size() - std::min(err().size(), message.size())), message) << err();
        EXPECT_EQ(out(), "");
        EXPECT_EQ(after, old);
        EXPECT_EQ(temporaries, 0);
    }
    std::system(("umount " + mount_point.string()).c_str());
}

// Signals at random points of a long run: whatever the moment, the files of
// the run are all old or all new, the older set's last file is untouched, no
// temporary file remains, and the process ends as the signal ends it.
TEST_F(RunOutputSet, SignalAtARandomPointLeavesTheOldSetOrTheNewOneWhole) {
    put(work() / "IN.DXF", blocks_drawing(400, 25, 1000));  // five files
    ASSERT_EQ(run(work(), {"IN.DXF"}), 0) << err();
    const Files old = files_in(work(), "IN.DXF");
    ASSERT_EQ(old.size(), 5u);

    put(work() / "IN.DXF", blocks_drawing(300, 25));  // four files
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(run(work(), {"IN.DXF"}), 0) << err();
    const auto took = std::chrono::steady_clock::now() - begin;
    Files fresh = files_in(work(), "IN.DXF");
    ASSERT_EQ(fresh.size(), 5u);
    fresh["IN4.TX3"] = old.at("IN4.TX3");
    for (const auto& [name, content] : old) {
        if (name == "IN4.TX3") continue;
        ASSERT_NE(fresh.at(name), content) << name;
    }

    std::mt19937 pick(std::random_device{}());
    int stopped_early = 0;
    for (int round = 0; round < 4; ++round) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            SCOPED_TRACE(::testing::Message() << "signal " << sig << " round " << round);
            restore(work(), "IN.DXF", old);
            const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(took) * (pick() % 1100) / 1000;
            const pid_t pid = start(work(), {"IN.DXF"});
            std::this_thread::sleep_for(delay);
            ::kill(pid, sig);
            const int status = wait_for(pid);
            int temporaries = -1;
            const Files after = files_in(work(), "IN.DXF", &temporaries);
            EXPECT_EQ(temporaries, 0);
            if (WIFSIGNALED(status)) {
                EXPECT_EQ(WTERMSIG(status), sig);
                EXPECT_TRUE(after == old || after == fresh);
                stopped_early += after == old;
            } else {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
                EXPECT_TRUE(after == fresh);
            }
        }
    }
    // The runs stopped part way are the point of the test.
    EXPECT_GT(stopped_early, 0);
}

// The input cut short by another process while the run reads it: the run
// reads its standard error through a pipe that the test drains only after the
// cut, so the cut falls in the middle of the entities. One error line names
// the input, the status is 1, and the old set stays with no temporary file.
TEST_F(RunOutputSet, InputCutShortDuringTheRunEndsItWithOneErrorLine) {
    std::string dxf = "0\nSECTION\n2\nENTITIES\n";
    // Types that alternate, so that each entity shows on the status line, and
    // few distinct points and lines, so that the part never fills.
    for (int i = 0; dxf.size() < (1u << 20); ++i)
        dxf += "0\nLINE\n10\n" + std::to_string(i % 1000) + "\n11\n1\n0\nPOINT\n20\n" + std::to_string(i % 1000) + "\n";
    dxf += "0\nENDSEC\n0\nEOF\n";
    put(work() / "IN.DXF", dxf);
    const Files old = {{"IN.TX3", "old"}};
    restore(work(), "IN.DXF", old);

    int err_pipe[2];
    ASSERT_EQ(::pipe(err_pipe), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(null_fd, 1) < 0 || ::dup2(err_pipe[1], 2) < 0 ||
            ::chdir(work().c_str()) != 0)
            ::_exit(120);
        ::close(err_pipe[0]);
        ::close(err_pipe[1]);
        ::execl(TARNEX_BINARY, "tarnex", "IN.DXF", static_cast<char*>(nullptr));
        ::_exit(121);
    }
    ::close(err_pipe[1]);
    std::string err;
    char chunk[4096];
    bool cut = false;
    for (;;) {
        const ssize_t n = ::read(err_pipe[0], chunk, sizeof chunk);
        if (n <= 0) break;
        err.append(chunk, static_cast<std::size_t>(n));
        if (!cut && err.find("Entities section\n") != std::string::npos) {
            fs::resize_file(work() / "IN.DXF", dxf.size() / 2);
            cut = true;
        }
    }
    ::close(err_pipe[0]);
    const int status = wait_for(pid);
    ASSERT_TRUE(cut) << err;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string message = "\nError reading IN.DXF: the file changed while it was read\n";
    ASSERT_GE(err.size(), message.size());
    EXPECT_EQ(err.substr(err.size() - message.size()), message);
    EXPECT_EQ(err.find("ERROR"), std::string::npos);
    EXPECT_EQ(err.find("Creating blocks"), std::string::npos);  // the run stopped after the entities
    int temporaries = -1;
    EXPECT_EQ(files_in(work(), "IN.DXF", &temporaries), old);
    EXPECT_EQ(temporaries, 0);
}

TEST_F(RunOutputSet, ReaderOfTheStatusLineGoneEndsTheRunBySigpipe) {
    put(work() / "IN.DXF", blocks_drawing(300, 25));
    const Files old = {{"IN.TX3", "old"}, {"IN1.TX3", "old 1"}};
    restore(work(), "IN.DXF", old);
    const std::string command = "cd '" + work().string() + "' && { " TARNEX_BINARY " IN.DXF 2>&1; echo $? >'" +
                                (root_ / "status").string() + "'; } | head -c 1 >/dev/null";
    std::system(command.c_str());
    EXPECT_EQ(slurp(root_ / "status"), std::to_string(128 + SIGPIPE) + "\n");
    int temporaries = -1;
    EXPECT_EQ(files_in(work(), "IN.DXF", &temporaries), old);
    EXPECT_EQ(temporaries, 0);
}

}  // namespace
}  // namespace tarnex::test
