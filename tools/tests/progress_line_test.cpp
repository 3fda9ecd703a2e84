// The progress line judged by what a terminal would show for the bytes written: '\r' returns to
// the first column, '\n' starts the next line and every other byte overwrites one cell.
#include "progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Contents(std::FILE* file) {
    std::string text;
    std::rewind(file);
    for (int byte = std::fgetc(file); byte != EOF; byte = std::fgetc(file)) {
        text += static_cast<char>(byte);
    }
    return text;
}

// The screen's lines with trailing blanks removed; the last entry is the line the cursor is on.
std::vector<std::string> Screen(const std::string& written) {
    std::vector<std::string> lines(1);
    size_t column = 0;
    for (char byte : written) {
        if (byte == '\r') {
            column = 0;
        } else if (byte == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            std::string& line = lines.back();
            if (line.size() <= column) {
                line.resize(column + 1, ' ');
            }
            line[column++] = byte;
        }
    }
    for (std::string& line : lines) {
        line.erase(line.find_last_not_of(' ') + 1);
    }
    return lines;
}

class ProgressLineTest : public testing::Test {
protected:
    void SetUp() override {
        stream_ = std::tmpfile();
        ASSERT_NE(stream_, nullptr);
    }
    void TearDown() override { std::fclose(stream_); }
    std::FILE* stream_ = nullptr;
};

TEST_F(ProgressLineTest, WritesNothingWhenDisabled) {
    {
        ProgressLine progress(stream_, false, 3);
        progress.Show(1, "a.bmp");
        progress.Clear();
        progress.Show(2, "b.bmp");
        progress.Finish();
        progress.Show(3, "c.bmp");
    }
    EXPECT_EQ(Contents(stream_), "");
}

TEST_F(ProgressLineTest, ShorterTextFullyReplacesTheLongerOneOnOneLine) {
    ProgressLine progress(stream_, true, 12);
    progress.Show(1, "photos/a-rather-long-name.bmp");
    progress.Show(2, "b.bmp");
    const std::string written = Contents(stream_);
    EXPECT_EQ(written.find('\n'), std::string::npos) << "the line must stay one line";
    EXPECT_EQ(Screen(written), std::vector<std::string>{"[2/12] b.bmp"});

    progress.Show(10, "c.bmp");
    progress.Finish();
    EXPECT_EQ(Screen(Contents(stream_)), (std::vector<std::string>{"[10/12] c.bmp", ""}));
}

// Messages printed between files (failures, --verbose lines) appear on their own lines with no
// progress text left in them, and no blank line is added at the end.
TEST_F(ProgressLineTest, MessagesBetweenFilesGetCleanLines) {
    {
        ProgressLine progress(stream_, true, 3);
        progress.Show(1, "first-file-with-a-long-name.bmp");
        progress.Clear();
        std::fputs("x\n", stream_);
        progress.Show(2, "b.bmp");
        progress.Show(3, "c.bmp");
        progress.Clear();
        std::fputs("c.bmp: done\n", stream_);
    }  // the destructor finishes the line
    EXPECT_EQ(Screen(Contents(stream_)), (std::vector<std::string>{"x", "c.bmp: done", ""}));
}

TEST_F(ProgressLineTest, LongNamesKeepTheirEndWithinTheWidth) {
    // The line keeps kMaxWidth - 11 bytes of the name after "[42/99] ..." (8 + 3 bytes). With
    // `suffix` one byte shorter than that, the uncut name's kept part would begin on the second
    // byte of the two-byte e-acute; cutting 1 or 2 bytes off the end moves that start earlier.
    std::string suffix(ProgressLine::kMaxWidth - 11 - 1 - 9, 'x');
    suffix.append("-0042.bmp");
    std::string name = "/archive/";
    name.append(120, 'd').append("/\xC3\xA9").append(suffix);
    for (size_t cut = 0; cut < 3; ++cut) {
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        {
            ProgressLine progress(stream, true, 99);
            progress.Show(42, name.substr(0, name.size() - cut));
        }
        const std::vector<std::string> screen = Screen(Contents(stream));
        std::fclose(stream);
        ASSERT_EQ(screen.size(), 2u);
        const std::string& line = screen[0];
        EXPECT_LE(line.size(), ProgressLine::kMaxWidth);
        EXPECT_EQ(line.rfind("[42/99] ...", 0), 0u) << line;
        const std::string tail = line.substr(std::string("[42/99] ...").size());
        EXPECT_TRUE(name.substr(0, name.size() - cut).ends_with(tail)) << line;
        EXPECT_NE(static_cast<unsigned char>(tail[0]) & 0xC0, 0x80)
            << "the text after '...' starts inside a UTF-8 character";
    }
}

}  // namespace
