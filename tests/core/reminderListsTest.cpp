#include "core/reminderLists.h"
#include "platform/encoding/gbk.h"

#include <gtest/gtest.h>

#include <vector>

using namespace core;
using encoding::toGbk;

namespace {
std::vector<std::string> items(const AdvanceList& list) {
    return {list.begin(), list.end()};
}
} // namespace

struct ToggleCase {
    std::string before, name, after;
    bool nowSelected;
};

TEST(ReminderSelection, Toggle) {
    const ToggleCase cases[] = {
        {"", "辰", "辰*", true},
        {"辰*", "辰", "", false},
        {"子*辰*子*", "子", "辰*", false},
        {"子*辰*", "午", "子*辰*午*", true},
        {"午*未*", "未", "午*", false},
        {"junk", "午", "junk午*", true}, // stray text is kept, never validated
        // Hand-edited lists: what the search finds is what the toggle removes.
        {"巳午", "巳", "午", false},
        {"午巳", "巳", "午", false},
        {"巳午*巳", "巳", "午*", false},
        {"巳*巳", "巳", "", false},
        {"巳巳**", "巳", "*", false}, // removing 巳* joins a new 巳*, which goes as well
        {"子*巳午*", "午", "子*巳", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before + " / " + c.name);
        const ToggleResult r = toggle(toGbk(c.before), toGbk(c.name));
        EXPECT_EQ(r.selection, toGbk(c.after));
        EXPECT_EQ(r.nowSelected, c.nowSelected);
        EXPECT_EQ(isSelected(r.selection, toGbk(c.name)), c.nowSelected);
    }
}

TEST(ReminderSelection, MatchNeverStartsInsideADoubleByteCharacter) {
    // Two characters whose bytes, read across their boundary, spell a third one.
    const std::string outer = "\xB0\xA1\xB0\xA1"; // 啊啊
    const std::string inner = "\xA1\xB0";         // 「 in GBK
    EXPECT_FALSE(isSelected(outer, inner));
    EXPECT_EQ(toggle(outer + "*", inner).selection, outer + "*" + inner + "*");
    EXPECT_FALSE(isSelected("", toGbk("辰")));
}

// Any byte of 0x80 or above starts a two-byte character for the search and the split, also the
// two the code page leaves out (0x80 and 0xFF).
TEST(ReminderSelection, EveryHighByteStartsATwoByteCharacter) {
    const std::string chen = toGbk("辰");
    for (const char high : {'\x80', '\xFF'}) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(high)));
        const std::string selection = std::string(1, high) + chen + "*";
        EXPECT_FALSE(isSelected(selection, chen));
        const ToggleResult r = toggle(selection, chen);
        EXPECT_TRUE(r.nowSelected);
        EXPECT_EQ(r.selection, selection + chen + "*");
    }
}

// The state a click sets, applied to whatever the settings file holds at the time: the same
// state twice gives what once gives, and what else the user stored stays.
TEST(ReminderSelection, WithSelectionSetsOneState) {
    struct Case {
        std::string before; // UTF-8, then stray bytes as they are
        std::string name;
        bool selected;
        std::string after;
    };
    const auto gbk = [](const char* utf8, const char* stray = "") { return toGbk(utf8) + stray; };
    const Case cases[] = {
        {gbk(""), "午", true, gbk("午*")},
        {gbk("巳*"), "午", true, gbk("巳*午*")},
        {gbk("巳*午*"), "午", true, gbk("巳*午*")}, // selected already: unchanged
        {gbk("巳午"), "午", true, gbk("巳午")},     // found without its "*": unchanged
        {gbk("巳*"), "午", false, gbk("巳*")},      // not selected: unchanged
        {gbk("巳*午*"), "巳", false, gbk("午*")},
        {gbk("junk巳*"), "巳", false, gbk("junk")},
        // A selection cut in the middle of a character keeps that byte last: appended after
        // it, the name would never be found again.
        {gbk("巳*", "\x81"), "午", true, gbk("巳*午*", "\x81")},
        {gbk("", "\xFF"), "午", true, gbk("午*", "\xFF")},
        {gbk("巳*", "\x81"), "巳", false, gbk("", "\x81")},
        {gbk("巳", "\x81"), "午", true, gbk("巳午*", "\x81")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(encoding::toUtf8(c.before) + " / " + c.name);
        const std::string name = toGbk(c.name);
        const std::string after = withSelection(c.before, name, c.selected);
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(withSelection(after, name, c.selected), after);
        EXPECT_EQ(isSelected(after, name), c.selected);
    }
    // The toggle shares the rule: 午 toggled on after such a byte is found afterwards.
    const ToggleResult r = toggle(gbk("巳*", "\x81"), toGbk("午"));
    EXPECT_TRUE(r.nowSelected);
    EXPECT_TRUE(isSelected(r.selection, toGbk("午")));
}

struct ParseCase {
    std::string stored;
    std::vector<std::string> items;
};

TEST(AdvanceList, ParseAndJoin) {
    const ParseCase cases[] = {
        {"0*0*0*0*0*0*0*0*0*0*0*0*", std::vector<std::string>(12, "0")},
        {"5*10", {"5", "10"}},
        {"5**", {"5", ""}},
        {"", {}},
        {"*", {""}},
        {"30*-5*abc*", {"30", "-5", "abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(items(parseAdvances(c.stored)), c.items);
    }
    EXPECT_EQ(joinAdvances(parseAdvances(defaultAdvances)), defaultAdvances);
    EXPECT_EQ(joinAdvances(parseAdvances("5*10")), "5*10*");
}

TEST(AdvanceList, FourteenItemsSurviveAChangeAndASave) {
    const std::string stored = "1*2*3*4*5*6*7*8*9*10*11*12*13*14*";
    AdvanceList list = parseAdvances(stored);
    ASSERT_EQ(list.size(), 14u);
    setAdvance(list, 3, "30");
    EXPECT_EQ(joinAdvances(list), "1*2*30*4*5*6*7*8*9*10*11*12*13*14*");
}

TEST(AdvanceList, BoundsAreChecked) {
    AdvanceList list = parseAdvances("1*2*");
    EXPECT_THROW(setAdvance(list, 0, "x"), std::out_of_range);
    EXPECT_THROW(setAdvance(list, 3, "x"), std::out_of_range);
    EXPECT_THROW((void)list[3], std::out_of_range);
    setAdvance(list, 2, "x");
    EXPECT_EQ(list[2], "x");
}

TEST(AdvanceList, ShortListIsPaddedLongListKept) {
    AdvanceList shortList = parseAdvances("5*7*");
    padAdvances(shortList, 12);
    EXPECT_EQ(joinAdvances(shortList), "5*7*0*0*0*0*0*0*0*0*0*0*");
    AdvanceList empty = parseAdvances("");
    padAdvances(empty, 12);
    EXPECT_EQ(joinAdvances(empty), defaultAdvances);
    AdvanceList longList = parseAdvances("1*2*3*4*5*6*7*8*9*10*11*12*13*");
    padAdvances(longList, 12);
    EXPECT_EQ(longList.size(), 13u);
}

TEST(AdvanceList, SplitStepsOverEveryHighByte) {
    const ParseCase cases[] = {
        {"\x80*5*", {"\x80*5"}},    {"\xFF*5*", {"\xFF*5"}},   {"\x81*5*", {"\x81*5"}},
        {"\x7F*5*", {"\x7F", "5"}}, {"5*\x80", {"5", "\x80"}}, // a high byte at the very end is one
                                                               // byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(items(parseAdvances(c.stored)), c.items);
    }
}

// One advance set in the list the settings file holds: the other items as stored, a short list
// padded as at start-up.
TEST(AdvanceList, WithAdvanceSetsOneItem) {
    struct Case {
        std::string stored;
        std::size_t k;
        std::string text, after;
    };
    const Case cases[] = {
        {defaultAdvances.data(), 2, "30", "0*30*0*0*0*0*0*0*0*0*0*0*"},
        {"1*2*3*4*5*6*7*8*9*10*11*12*13*14*", 14, "40", "1*2*3*4*5*6*7*8*9*10*11*12*13*40*"},
        {"5*7*", 12, "8", "5*7*0*0*0*0*0*0*0*0*0*8*"},
        {"", 1, "9", "9*0*0*0*0*0*0*0*0*0*0*0*"},
        {"1*2*3*4*5*6*7*8*9*10*11*12*", 13, "x", "1*2*3*4*5*6*7*8*9*10*11*12*x*"},
        {"5*7", 1, "6", "6*7*0*0*0*0*0*0*0*0*0*0*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string after = withAdvance(c.stored, c.k, c.text);
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(withAdvance(after, c.k, c.text), after);
    }
}
