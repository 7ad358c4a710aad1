// The GBK converter, byte for byte. One table for every backend: the Windows program runs the
// same cases under Wine as the Linux program does natively.

#include "platform/encoding/gbk.h"
#include "platform/encoding/paths.h"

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

TEST(Paths, CarryUtf8NamesWhole) {
    const std::filesystem::path path = encoding::pathFromUtf8("桌面/导航.url");
    EXPECT_EQ(encoding::utf8FromPath(path.filename()), "导航.url");
    EXPECT_EQ(encoding::utf8FromPath(path.parent_path()), "桌面");
    EXPECT_EQ(path.extension(), encoding::pathFromUtf8(".url"));
    // One character each: not the bytes of the text taken one by one.
    EXPECT_EQ(path.filename().u16string(), u"导航.url");
}

} // namespace
