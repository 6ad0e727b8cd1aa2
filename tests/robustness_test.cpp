// Input that is not an ASCII drawing is refused before any output file is
// opened; output that cannot be written whole stops the run with status 1
// and leaves no file behind.
#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace tarnex::test {
namespace {

const std::string kMinimal = "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";

TEST(NotAsciiDxf, RefusedBeforeTheOutputIsTouched) {
    struct Case {
        const char* what;
        std::string input;
    };
    const Case cases[] = {
        {"binary form: sentinel line, Ctrl-Z, NUL", std::string("Sample Binary DXF\r\n\x1a\0", 21) + kMinimal},
        {"binary form whose CR LF became LF", std::string("Sample Binary DXF\n\x1a\0", 20)},
        {"NUL byte near the start", std::string("0\nSECTION\n2\nENTI\0TIES\n", 23) + kMinimal},
        {"NUL byte at 4095", std::string(4095, '\n') + std::string(1, '\0') + kMinimal},
        {"first line of words", "This is not a drawing\n0\nEOF\n"},
        {"first line after blank ones", "\n  \n\t\nAC1009\n0\nEOF\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.setup = [](MemoryFileSystem& fs) { fs.files["IN.TX3"] = "old"; };
        RunResult r = convert(c.input, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, kBanner + "IN.DXF is not an ASCII DXF file\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.files.at("IN.TX3"), "old");
    }
}

TEST(NotAsciiDxf, FilesThatStartLikeADrawingKeepTheirMeaning) {
    struct Case {
        const char* what;
        std::string input;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"blank lines before the first code", "\n\n  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n"},
        {"NUL byte after the first 4 KiB", kMinimal + std::string(4096, '\n') + std::string(1, '\0')},
        {"NUL byte after Ctrl-Z", kMinimal + std::string("\x1a\0garbage", 9)},
        {"code with trailing letters", "0abc\nSECTION\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = convert(c.input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.files.count("IN.TX3"), 1u);
    }
}

TEST(OutputFailure, AWriteThatFailsStopsTheRunAndLeavesNoFile) {
    RunOptions options;
    options.setup = [](MemoryFileSystem& fs) {
        fs.files["IN.TX3"] = "old";
        fs.fail_writes_to = "IN.TX3";
    };
    RunResult r = convert(kMinimal, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.files.at("IN.TX3"), "old");  // the old file is not replaced by a broken one
    // The last line tells which file failed (and why, as far as the file says).
    const std::size_t last_line = r.err.rfind('\n', r.err.size() - 2) + 1;
    EXPECT_EQ(r.err.compare(last_line, std::string::npos, "Error writing IN.TX3: No space left on device\n"), 0)
        << r.err;
    EXPECT_EQ(r.err.find("Use FILE READ MULTI"), std::string::npos);
}

TEST(OutputFailure, AFailingContinuationFileLeavesTheOldSetWhole) {
    Groups blocks;
    for (int i = 0; i < 100; ++i)
        blocks.insert(blocks.end(), {{0, "BLOCK"}, {2, std::string("B").append(std::to_string(i))}, {0, "ENDBLK"}});
    const std::string dxf = drawing({}, blocks, {});
    RunResult whole = convert(dxf);
    ASSERT_EQ(whole.status, 0) << whole.err;

    RunOptions options;
    options.setup = [](MemoryFileSystem& fs) {
        fs.files["IN.TX3"] = "old";
        fs.files["IN1.TX3"] = "old 1";
        fs.fail_writes_to = "IN1.TX3";
    };
    RunResult r = convert(dxf, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.files.at("IN.TX3"), "old");  // the main file, complete, is not put beside a broken set
    EXPECT_EQ(r.files.at("IN1.TX3"), "old 1");
    EXPECT_EQ(r.files.size(), 3u);
    // The messages are those of a complete main file and a failing continuation file.
    const std::string failure = "Error writing IN1.TX3: No space left on device\n";
    ASSERT_GE(r.err.size(), failure.size());
    EXPECT_EQ(r.err.substr(r.err.size() - failure.size()), failure) << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find("\nWriting blocks to ")),
              whole.err.substr(0, whole.err.find("\nWriting blocks to ")));
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace tarnex::test
