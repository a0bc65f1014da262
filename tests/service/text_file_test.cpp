#include "text_file.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

TEST(DecodeUtf8Strict, RejectsMalformedSequences) {
    const struct {
        const char* name;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"ascii", "abc", true},
        {"two-byte", "\xC3\xB3", true},
        {"four-byte", "\xF0\x9F\x98\x80", true},
        {"lone continuation", "\x80", false},
        {"truncated", "\xE2\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"latin-1 byte", "caf\xE9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeUtf8Strict(c.bytes).has_value(), c.valid) << c.name;
    }
}

TEST(DecodeUtf8Strict, RoundTripsThroughEncode) {
    const std::string text =
        "Pr\xC3\xB3"
        "ba \xE2\x80\xA6 \xF0\x9F\x98\x80";
    const auto decoded = DecodeUtf8Strict(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), 9u);
    EXPECT_EQ(EncodeUtf8(*decoded), text);
}

TEST(ReadFirstLineText, StopsAtFirstLineFeedAndDropsCarriageReturns) {
    TempDir dir;
    const struct {
        const char* content;
        const char32_t* line;
    } cases[] = {
        {"de\n", U"de"},
        {"de\r\nsecond\n", U"de"},
        {"a\rb\rc", U"abc"},  // carriage returns alone end no line
        {"", U""},
        {"\xEF\xBB\xBFx\n", U"\uFEFFx"},  // a byte-order mark stays part of the text
    };
    for (const auto& c : cases) {
        WriteFile(dir.path() / "f", c.content);
        EXPECT_EQ(ReadFirstLineText(dir.path() / "f"), c.line) << c.content;
    }
}

TEST(ReadFirstLineText, FailsOnDirectoryAndInvalidUtf8) {
    TempDir dir;
    EXPECT_THROW(ReadFirstLineText(dir.path()), TextFileError);
    WriteFile(dir.path() / "bad", "\xFF\n");
    EXPECT_THROW(ReadFirstLineText(dir.path() / "bad"), TextFileError);
    // Only the first line is decoded: bad bytes after it do not matter.
    WriteFile(dir.path() / "ok", "fine\n\xFF");
    EXPECT_EQ(ReadFirstLineText(dir.path() / "ok"), U"fine");
}

TEST(ReadFirstLineText, FirstLineLongerThan64KiBIsAReadFailure) {
    TempDir dir;
    const std::string full(kMaxFirstLine, 'x');
    const struct {
        const char* name;
        std::string content;
        bool readable;
    } cases[] = {
        {"a first line of 64 KiB", full + "\nrest", true},
        {"64 KiB without a line feed", full, true},
        {"a line feed after 64 KiB and one byte", full + "x\n", false},
        {"a first line that never ends", full + std::string(100000, 'y'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.path() / "lang.txt", c.content);
        if (c.readable) {
            EXPECT_EQ(ReadFirstLineText(dir.path() / "lang.txt").size(), kMaxFirstLine);
        } else {
            EXPECT_THROW(ReadFirstLineText(dir.path() / "lang.txt"), TextFileError);
        }
    }
}
