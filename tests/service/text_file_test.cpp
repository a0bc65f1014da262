/*
 * Checks strict UTF-8 decoding and the reading of a file's first line as UTF-32 text. Tables of
 * cases drive most tests: file contents are written into a TempDir, read back with a limit on the
 * characters kept, and compared with the expected text or failure. A failed case reports its name
 * or content, and the loop goes on to the next one.
 */
#include "text_file.h"

#include <gtest/gtest.h>

#include <optional>

#include "temp_dir.h"

// Plain bit arithmetic would give a value for some of the rejected sequences: C0 AF comes to
// U+002F, a second spelling of "/", ED A0 80 to U+D800, and F4 90 80 80 to U+110000. The decoder
// has to refuse them by range, not only by the shape of their bytes.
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
    // The literal is split after \xB3 because a hex escape takes every hex digit that follows:
    // "\xB3ba" would be read as one oversized escape.
    const std::string text =
        "Pr\xC3\xB3"
        "ba \xE2\x80\xA6 \xF0\x9F\x98\x80";
    const auto decoded = DecodeUtf8Strict(text);
    ASSERT_TRUE(decoded);
    // Code points are counted, not bytes: five in the first word, two spaces, the ellipsis and the
    // emoji make 9, from 15 bytes.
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
        // Each case reuses the same file, which WriteFile truncates, so nothing of a longer
        // earlier content is left behind.
        WriteFile(dir.path() / "f", c.content);
        EXPECT_EQ(ReadFirstLineText(dir.path() / "f", 100), c.line) << c.content;
    }
}

TEST(ReadFirstLineText, FailsOnDirectoryAndInvalidUtf8) {
    TempDir dir;
    // A directory must fail as unreadable, not pass for an empty file, which gives an empty line.
    EXPECT_THROW(ReadFirstLineText(dir.path(), 100), TextFileError);
    WriteFile(dir.path() / "bad", "\xFF\n");
    EXPECT_THROW(ReadFirstLineText(dir.path() / "bad", 100), TextFileError);
    // Only the first line is decoded: bad bytes after it do not matter.
    WriteFile(dir.path() / "ok", "fine\n\xFF");
    EXPECT_EQ(ReadFirstLineText(dir.path() / "ok", 100), U"fine");
}

// A first line is read to its end however long it is and checked along all of it, though only
// its first characters are kept.
TEST(ReadFirstLineText, ALongFirstLineIsCheckedWholeAndCut) {
    TempDir dir;
    // Far longer than the five characters kept, so a reader that stopped once it had enough would
    // miss the bad bytes: after "abc" the \xFF stands at offset 300003.
    const std::string longLine(300000, 'x');
    const struct {
        const char* name;
        std::string content;
        std::optional<std::u32string> kept;  // nothing for a read failure
    } cases[] = {
        {"a long line, then more", "abc" + longLine + "\nrest", U"abcxx"},
        {"lines ended by carriage returns alone", "a\rb\r" + longLine + "\r", U"abxxx"},
        {"a character of two bytes counts as one", "\xC3\xB3" + longLine, U"\u00F3xxxx"},
        {"a line shorter than what is kept", "ab\n" + longLine, U"ab"},
        {"a bad byte far into the line", "abc" + longLine + "\xFF" + longLine, std::nullopt},
        {"a sequence cut short by the line feed", longLine + "\xC3\nrest", std::nullopt},
        {"a sequence cut short by the file's end", longLine + "\xE2\x80", std::nullopt},
        {"a surrogate far into the line", longLine + "\xED\xA0\x80", std::nullopt},
        {"a bad byte after the first line", "abcde\n" + longLine + "\xFF", U"abcde"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = dir.path() / "OTA_Device_Table";
        WriteFile(file, c.content);
        if (c.kept) {
            // The limit counts decoded characters after carriage returns are dropped: "a\rb\r" and
            // the long line give "abxxx", and a two-byte character leaves room for four more.
            EXPECT_EQ(ReadFirstLineText(file, 5), *c.kept);
        } else {
            // Caught by hand, since EXPECT_THROW would not let the message be examined: it must
            // name the file and give the reason.
            try {
                ReadFirstLineText(file, 5);
                ADD_FAILURE() << "read without a failure";
            } catch (const TextFileError& e) {
                const std::string what = e.what();
                EXPECT_NE(what.find(file.u8string()), std::string::npos) << what;
                EXPECT_NE(what.find("not valid UTF-8"), std::string::npos) << what;
            }
        }
    }
}
