// The GBK converter, byte for byte. One table for every backend: the Windows program runs the
// same cases under Wine as the Linux program does natively.

#include "platform/encoding/gbk.h"
#include "platform/encoding/paths.h"
#include "platform/encoding/utf16.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace {

struct Conversion {
    const char* name;
    std::string utf8;
    std::string gbk;
};

void PrintTo(const Conversion& c, std::ostream* out) {
    *out << c.name;
}

// Texts both ways: each side converts to exactly the other.
class BothWays : public testing::TestWithParam<Conversion> {};

TEST_P(BothWays, ToGbk) {
    EXPECT_EQ(encoding::toGbk(GetParam().utf8), GetParam().gbk);
}

TEST_P(BothWays, ToUtf8) {
    EXPECT_EQ(encoding::toUtf8(GetParam().gbk), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Gbk, BothWays,
    testing::Values(
        Conversion{"empty", "", ""}, Conversion{"ascii", "abc 1=2*\r\n", "abc 1=2*\r\n"},
        Conversion{"period", "辰", "\xB3\xBD"}, Conversion{"section", "设置", "\xC9\xE8\xD6\xC3"},
        Conversion{"settingsFile", "Vorlane时辰提醒.ini",
                   "Vorlane\xCA\xB1\xB3\xBD\xCC\xE1\xD0\xD1.ini"},
        Conversion{"alertText", "巳时辰到啦", "\xCB\xC8\xCA\xB1\xB3\xBD\xB5\xBD\xC0\xB2"},
        // Row A3: the full-width digits the text-to-integer rule reads as ASCII.
        Conversion{"fullWidthDigits", "１２０", "\xA3\xB1\xA3\xB2\xA3\xB0"},
        Conversion{"fullWidthSpace", "　", "\xA1\xA1"},
        // A trail byte that is a backslash in ASCII.
        Conversion{"trailBackslash", "誠\\", "\xD5\x5C\\"},
        Conversion{"pinyin", "ǚü", "\xA8\xB7\xA8\xB9"},
        // Code page 936's one single-byte addition to GBK.
        Conversion{"euro", "€", "\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

// What cannot be converted becomes the replacement: "?" in GBK, U+FFFD in UTF-8, one for each
// character given up, never a look-alike.
class OneWay : public testing::TestWithParam<Conversion> {};

TEST_P(OneWay, Utf8ToGbk) {
    EXPECT_EQ(encoding::toGbk(GetParam().utf8), GetParam().gbk);
}

INSTANTIATE_TEST_SUITE_P(NotInGbk, OneWay,
                         testing::Values(Conversion{"umlaut", "aäb", "a?b"},
                                         Conversion{"emoji", "x😀y", "x?y"},
                                         Conversion{"invalidByte",
                                                    "a\xFF"
                                                    "b",
                                                    "a?b"},
                                         Conversion{"leadWithoutTrail",
                                                    "\xE8"
                                                    "A",
                                                    "?A"},
                                         Conversion{"cutAtTheEnd", "辰\xE8\xBE", "\xB3\xBD?"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Invalid {
    const char* name;
    std::string gbk;
    std::string utf8;
};

void PrintTo(const Invalid& c, std::ostream* out) {
    *out << c.name;
}

class InvalidGbk : public testing::TestWithParam<Invalid> {};

TEST_P(InvalidGbk, BecomesTheReplacementCharacter) {
    EXPECT_EQ(encoding::toUtf8(GetParam().gbk), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Gbk, InvalidGbk,
    testing::Values(Invalid{"leadAtTheEnd", "\xB3\xBD\xB3", "辰\xEF\xBF\xBD"},
                    Invalid{"byteFF",
                            "a\xFF"
                            "b",
                            "a\xEF\xBF\xBD"
                            "b"},
                    // A lead byte takes the byte after it along, as one character.
                    Invalid{"badTrail",
                            "a\xB3\x7F"
                            "b",
                            "a\xEF\xBF\xBD"
                            "b"}),
    [](const auto& info) { return std::string(info.param.name); });

// UTF-16 as Notepad's "Unicode" files hold it: well-formed text goes to UTF-8 and back to the
// same bytes in either byte order; what is not well-formed is reported and read as far as it
// goes, each bad unit (and an odd last byte) read as U+FFFD.
TEST(Utf16, BothWaysAndWhatIsNotWellFormed) {
    using encoding::ByteOrder;
    struct Case {
        const char* name;
        std::string littleEndian; // bytes, no mark
        bool wellFormed;
        std::string utf8;
    };
    const Case cases[] = {
        {"empty", "", true, ""},
        {"ascii and CR LF", std::string("a\0=\0\r\0\n\0", 8), true, "a=\r\n"},
        {"period", "\xB0\x8F", true, "辰"}, // U+8FB0
        {"u+00e9", std::string("\xE9\x00", 2), true, "\xC3\xA9"},
        {"surrogate pair", std::string("\x3D\xD8\x00\xDE", 4), true, "😀"},
        {"last unit U+FFFF", "\xFF\xFF", true, "\xEF\xBF\xBF"},
        {"odd byte count", std::string("a\0b", 3), false, "a\xEF\xBF\xBD"},
        {"lone high surrogate",
         std::string("\x3D\xD8"
                     "a\0",
                     4),
         false,
         "\xEF\xBF\xBD"
         "a"},
        {"lone low surrogate at the end", std::string("a\0\x00\xDE", 4), false, "a\xEF\xBF\xBD"},
        {"two high surrogates", std::string("\x3D\xD8\x3D\xD8\x00\xDE", 6), false, "\xEF\xBF\xBD😀"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bigEndian = c.littleEndian;
        for (std::size_t i = 0; i + 1 < bigEndian.size(); i += 2)
            std::swap(bigEndian[i], bigEndian[i + 1]);
        for (const auto& [order, bytes] : {std::pair{ByteOrder::littleEndian, c.littleEndian},
                                           std::pair{ByteOrder::bigEndian, bigEndian}}) {
            std::string utf8 = "stale";
            EXPECT_EQ(encoding::utf8FromUtf16(bytes, order, utf8), c.wellFormed);
            EXPECT_EQ(utf8, c.utf8);
            if (c.wellFormed) {
                EXPECT_EQ(encoding::utf16FromUtf8(utf8, order), bytes);
            }
        }
    }
}

TEST(Utf16, BytesThatAreNoUtf8BecomeTheReplacement) {
    EXPECT_EQ(encoding::utf16FromUtf8("a\xFF"
                                      "b",
                                      encoding::ByteOrder::littleEndian),
              std::string("a\0\xFD\xFF"
                          "b\0",
                          6));
    // A character cut off at the end: one replacement for what is there of it.
    EXPECT_EQ(encoding::utf16FromUtf8("\xE8\xBE", encoding::ByteOrder::bigEndian), "\xFF\xFD");
}

TEST(Paths, CarryUtf8NamesWhole) {
    const std::filesystem::path path = encoding::pathFromUtf8("桌面/导航.url");
    EXPECT_EQ(encoding::utf8FromPath(path.filename()), "导航.url");
    EXPECT_EQ(encoding::utf8FromPath(path.parent_path()), "桌面");
    EXPECT_EQ(path.extension(), encoding::pathFromUtf8(".url"));
    // One character each: not the bytes of the text taken one by one.
    EXPECT_EQ(path.filename().u16string(), u"导航.url");
}

} // namespace
