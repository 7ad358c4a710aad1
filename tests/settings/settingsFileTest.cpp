/*
 * Tests the settings store: reading keys with their defaults when the file or key is missing,
 * writing GBK lines with CR LF under one section, turning stored paths into files relative to the
 * run directory, and, on Linux, choosing where that directory is. Tests built on the SettingsFile
 * fixture point the store at a file in a fresh temporary folder, so they start with no file and
 * never touch the program's real one. Values go into and come out of the store as GBK bytes, so
 * the tests write UTF-8 literals and convert them with toGbk before comparing. Tests built with
 * plain TEST call path functions directly, and some of them change the current directory, folder
 * permissions or environment variables.
 */
#include "settings/settingsFile.h"

#include "core/textRules.h"
#include "platform/encoding/gbk.h"
#include "platform/encoding/paths.h"
#include "tests/support/testFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#undef MessageBox // the name of a setting here
#endif

namespace fs = std::filesystem;
using encoding::pathFromUtf8;
using encoding::toGbk;
using settings::Key;
using settings::Kind;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

// Where this test program lives, found here without the store's help.
fs::path exeDirectory() {
#ifdef _WIN32
    // 32768 wide characters covers the longest extended-length Windows path; n counts the
    // characters written without the terminator, so the wstring holds exactly the path.
    wchar_t buffer[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
    return fs::path(std::wstring(buffer, n)).parent_path();
#else
    // /proc/self/exe is a symbolic link to the running program, so its parent is the program's
    // folder.
    return fs::read_symlink("/proc/self/exe").parent_path();
#endif
}

// An absolute path of the system, as the settings file would hold it (UTF-8).
#ifdef _WIN32
const std::string absoluteSound = "C:\\声音\\铃.wav";
#else
// An absolute path must come back unchanged from the path functions, never joined to the run
// directory.
const std::string absoluteSound = "/usr/share/sounds/铃.wav";
#endif

// One row of the expected key table: the name the key is stored under in the section, its kind,
// and what readSetting returns when the key is missing.
struct KeyRow {
    Key key;
    std::string name; // UTF-8
    Kind kind;
    std::string fallback; // UTF-8
};

// The loops below only check the keys listed here; the empty fallbacks mean a missing key reads as
// empty text.
std::vector<KeyRow> keyRows() {
    return {
        {Key::Left, "左边", Kind::Integer, "0"},
        {Key::Top, "顶边", Kind::Integer, "0"},
        {Key::FirstStart, "第一次启动", Kind::Marker, ""},
        {Key::DesktopLink, "桌面导航", Kind::Flag, "1"},
        {Key::Advances, "提醒时间段设置", Kind::List, "0*0*0*0*0*0*0*0*0*0*0*0*"},
        {Key::Selection, "提醒时辰列表", Kind::List, ""},
        {Key::Music, "音乐", Kind::Flag, "1"},
        {Key::Beep, "蜂鸣", Kind::Flag, "1"},
        {Key::MessageBox, "提示框", Kind::Flag, "1"},
        {Key::Launcher, "启动登录器", Kind::Flag, ""},
        {Key::MusicPath, "音乐路径", Kind::Path, "报警.wav"}, // in the run directory
        {Key::GamePath, "游戏路径", Kind::Path, ""},
    };
}

class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override { settings::setSettingsPath(file); }
    void TearDown() override { settings::setSettingsPath({}); }

    // scratch must stay declared before file, because file's initializer reads scratch.path() and
    // members are built in declaration order.
    testsupport::TempDir scratch;
    const fs::path file = scratch.path() / pathFromUtf8("Vorlane时辰提醒.ini");
};

TEST_F(SettingsFile, EveryKeyGivesItsDefaultWithoutFile) {
    for (const auto& row : keyRows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(settings::readSetting(row.key), toGbk(row.fallback));
        // A second argument replaces the built-in default only while the key is missing, so "x"
        // comes back even for keys whose default is "1".
        EXPECT_EQ(settings::readSetting(row.key, "x"), "x");
        EXPECT_EQ(settings::kindOf(row.key), row.kind);
    }
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(SettingsFile, EveryKeyIsStoredUnderItsNameInSection) {
    for (const auto& row : keyRows()) {
        SCOPED_TRACE(row.name);
        // A hand-written file is read first; removing it afterwards shows that a single write
        // creates the file from nothing, section header included.
        writeBytes(file, toGbk("[设置]\r\n" + row.name + "=甲7\r\n"));
        EXPECT_EQ(settings::readSetting(row.key), toGbk("甲7"));
        fs::remove(file);
        settings::writeSetting(row.key, toGbk("乙8"));
        EXPECT_EQ(readBytes(file), toGbk("[设置]\r\n" + row.name + "=乙8\r\n"));
    }
}

// Only a missing key takes its default; a key written as "name=" reads as empty text, not as "1".
TEST_F(SettingsFile, PresentEmptyValueIsNotReplacedByDefault) {
    writeBytes(file, toGbk("[设置]\r\n桌面导航=\r\n音乐=\r\n提醒时间段设置=\r\n"));
    EXPECT_EQ(settings::readSetting(Key::DesktopLink), "");
    EXPECT_EQ(settings::readSetting(Key::Music), "");
    EXPECT_EQ(settings::readSetting(Key::Advances), "");
    EXPECT_EQ(settings::readSetting(Key::Beep), "1"); // absent: the default
}

// Twelve writes of the same key leave one line, because a rewrite replaces the line in place; a
// new key goes after the existing ones.
TEST_F(SettingsFile, KeysStandInTheOrderOfTheirFirstWrite) {
    settings::writeSetting(Key::FirstStart, "1");
    for (int i = 0; i < 12; ++i)
        settings::writeSetting(Key::Advances, "0*0*0*0*0*0*0*0*0*0*0*0*");
    settings::writeSetting(Key::Left, "-8");
    settings::writeSetting(Key::Top, "120");
    EXPECT_EQ(readBytes(file), toGbk("[设置]\r\n"
                                     "第一次启动=1\r\n"
                                     "提醒时间段设置=0*0*0*0*0*0*0*0*0*0*0*0*\r\n"
                                     "左边=-8\r\n"
                                     "顶边=120\r\n"));
}

// The file's bytes, spelled out rather than converted here: the program writes the same file on
// every system: GBK with CR LF, a folder's backslash included.
TEST_F(SettingsFile, WritesTheSameBytesOnEverySystem) {
    settings::writeSetting(Key::FirstStart, "1");
    settings::writeSetting(Key::Advances, "0*0*0*0*0*0*0*0*0*0*0*0*");
    settings::writeSetting(Key::Left, "-8");
    settings::writeSetting(Key::Top, "120");
    // The store takes values as GBK bytes and writes them unchanged, so nothing here is converted.
    settings::writeSetting(Key::Selection, "\xCB\xC8*\xCE\xE7*"); // 巳*午*
    settings::writeSetting(Key::MusicPath,
                           "\xC9\xF9\xD2\xF4\\\xB1\xA8\xBE\xAF.wav"); // 声音\报警.wav
    // Rewriting Left changes only its value from -8 to -9; its line stays third, where its first
    // write put it.
    settings::writeSetting(Key::Left, "-9");
    const std::string expected =
        "[\xC9\xE8\xD6\xC3]\r\n"                                   // [设置]
        "\xB5\xDA\xD2\xBB\xB4\xCE\xC6\xF4\xB6\xAF=1\r\n"           // 第一次启动
        "\xCC\xE1\xD0\xD1\xCA\xB1\xBC\xE4\xB6\xCE\xC9\xE8\xD6\xC3" // 提醒时间段设置
        "=0*0*0*0*0*0*0*0*0*0*0*0*\r\n"
        "\xD7\xF3\xB1\xDF=-9\r\n"                          // 左边
        "\xB6\xA5\xB1\xDF=120\r\n"                         // 顶边
        "\xCC\xE1\xD0\xD1\xCA\xB1\xB3\xBD\xC1\xD0\xB1\xED" // 提醒时辰列表
        "=\xCB\xC8*\xCE\xE7*\r\n"
        "\xD2\xF4\xC0\xD6\xC2\xB7\xBE\xB6" // 音乐路径
        "=\xC9\xF9\xD2\xF4\\\xB1\xA8\xBE\xAF.wav\r\n";
    EXPECT_EQ(readBytes(file), expected);
    // Reading gives back the stored bytes, backslash included, on every system; only musicFilePath
    // splits them into folders.
    EXPECT_EQ(settings::readSetting(Key::MusicPath), "\xC9\xF9\xD2\xF4\\\xB1\xA8\xBE\xAF.wav");
#ifdef _WIN32
    // The backslash byte that follows a whole character separates folders here.
    EXPECT_EQ(settings::musicFilePath(),
              settings::runDirectory() / pathFromUtf8("声音") / pathFromUtf8("报警.wav"));
#endif
}

// The second section must survive byte for byte: new keys are added at the end of the settings
// section, before the later section. After three rounds of 0, 1, 0, each flag holds 0 on a single
// line.
TEST_F(SettingsFile, TogglingFlagsTwiceKeepsOneLineEach) {
    const std::string other = "[其他]\r\n甲=乙\r\n";
    writeBytes(file, toGbk("[设置]\r\n第一次启动=1\r\n" + other));
    for (const char* value : {"0", "1", "0"}) {
        for (const Key key : {Key::Beep, Key::MessageBox, Key::Music, Key::Launcher}) {
            settings::writeSetting(key, value);
        }
    }
    EXPECT_EQ(readBytes(file), toGbk("[设置]\r\n第一次启动=1\r\n蜂鸣=0\r\n提示框=0\r\n音乐=0\r\n"
                                     "启动登录器=0\r\n" +
                                     other));
}

// isOn compares the whole text with "1": a space, a fullwidth digit, "11", "true" or "-1" all give
// false, and so does empty text.
TEST(Settings, OnlyTheExactTextOneIsOn) {
    const struct {
        std::string utf8;
        bool on;
    } cases[] = {
        {"1", true},   {"0", false},  {"", false},     {" 1", false}, {"1 ", false},
        {"11", false}, {"１", false}, {"true", false}, {"-1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(settings::isOn(toGbk(c.utf8)), c.on);
    }
}

// A relative stored path is joined to the executable's folder, with "/" splitting it into folders;
// an empty stored path gives an empty path rather than the run directory.
TEST(Settings, StoredPathsAreTakenFromTheRunDirectory) {
    const fs::path run = exeDirectory();
    const struct {
        std::string stored; // UTF-8
        fs::path expected;
    } cases[] = {
        {"报警.wav", run / pathFromUtf8("报警.wav")},
        {"声音/铃.wav", run / pathFromUtf8("声音") / pathFromUtf8("铃.wav")},
        {absoluteSound, pathFromUtf8(absoluteSound)},
        {"", fs::path{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(settings::resolveStoredPath(toGbk(c.stored)), c.expected);
    }
}

TEST(Settings, RunDirectoryIsTheExecutables) {
    const fs::path run = exeDirectory();
    EXPECT_EQ(settings::runDirectory(), run);
    EXPECT_EQ(settings::defaultSettingsPath(), run / pathFromUtf8("Vorlane时辰提醒.ini"));
    EXPECT_EQ(settings::alarmFilePath(), run / pathFromUtf8("报警.wav"));
    // Starting from the temporary folder makes enterRunDirectory actually change the current
    // directory; the process is left there afterwards.
    fs::current_path(fs::temp_directory_path());
    settings::enterRunDirectory();
    EXPECT_EQ(fs::current_path(), run);
}

// With no file, the music file is the default alarm in the run directory. Quotes around a stored
// value are stripped, including one that holds a space.
TEST_F(SettingsFile, MusicFileFollowsTheStoredPath) {
    const fs::path run = exeDirectory();
    EXPECT_EQ(settings::musicFilePath(), run / pathFromUtf8("报警.wav"));
    const struct {
        std::string stored; // UTF-8
        fs::path expected;
    } cases[] = {
        {"铃.wav", run / pathFromUtf8("铃.wav")},
        {absoluteSound, pathFromUtf8(absoluteSound)},
        {"\"" + absoluteSound + "\"", pathFromUtf8(absoluteSound)},
        {"\"带 空格.wav\"", run / pathFromUtf8("带 空格.wav")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        writeBytes(file, toGbk("[设置]\r\n音乐路径=" + c.stored + "\r\n"));
        EXPECT_EQ(settings::musicFilePath(), c.expected);
    }
}

// The run directory is a file-system path and never passes through GBK: a folder name GBK
// cannot spell still gives the alarm file the program writes there.
TEST_F(SettingsFile, DefaultSoundIsInARunDirectoryOfAnyName) {
    for (const char* folder : {"björn", "ÿ ǅ 🎵", "运行"}) {
        SCOPED_TRACE(folder);
        const fs::path run = scratch.path() / pathFromUtf8(folder);
        fs::create_directories(run);
        settings::setRunDirectory(run);
        // Removing the file brings musicFilePath back to the default alarm in the new folder.
        fs::remove(file);
        EXPECT_EQ(settings::alarmFilePath(), run / pathFromUtf8("报警.wav"));
        EXPECT_EQ(settings::musicFilePath(), run / pathFromUtf8("报警.wav"));
        // Writing through alarmFilePath and finding the result through musicFilePath shows that
        // the path works on the file system, not only that the two compare equal.
        writeBytes(settings::alarmFilePath(), "RIFF");
        EXPECT_TRUE(fs::exists(settings::musicFilePath()));
        writeBytes(file, toGbk("[设置]\r\n音乐路径=声音/铃.wav\r\n"));
        EXPECT_EQ(settings::musicFilePath(), run / pathFromUtf8("声音") / pathFromUtf8("铃.wav"));
    }
    settings::setRunDirectory(exeDirectory());
}

// textToInt reads fullwidth digits and the fullwidth minus like ASCII ones, stops at the first
// other character ("120px" gives 120), and gives 0 when no digit comes first.
TEST_F(SettingsFile, IntegersReadWithTheTextRule) {
    const struct {
        std::string stored; // UTF-8
        std::int32_t value;
    } cases[] = {
        {"１２０", 120}, {"120px", 120}, {"px", 0}, {"-35", -35}, {"－３５", -35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        writeBytes(file, toGbk("[设置]\r\n左边=" + c.stored + "\r\n"));
        EXPECT_EQ(core::textToInt(settings::readSetting(Key::Left)), c.value);
    }
}

} // namespace

#ifndef _WIN32
// Folders closed by their permission bits and the XDG variables are Linux's.

// A copy in a folder its user may write keeps its files there; an installed copy (a folder
// closed to its user) keeps them in the user's configuration folder, made when first needed.
TEST(Settings, RunDirectoryOfPortableAndInstalledCopies) {
    // chooseRunDirectory keeps a writable executable folder and moves to the user folder for an
    // installed copy, creating that folder. It also moves when the copy's own desktop entry sits
    // in ../share/applications or when the copy is under /usr. It falls back to the executable
    // folder when the user folder is unknown or cannot be made, and gives an empty path for an
    // empty executable folder.
    testsupport::TempDir scratch;
    const fs::path open = scratch.path() / "open";
    const fs::path closed = scratch.path() / "closed";
    const fs::path aFile = scratch.path() / "a file";
    fs::create_directories(open);
    fs::create_directories(closed);
    writeBytes(aFile, "x");
    fs::permissions(closed, fs::perms(0555));
    // Installed into a prefix its user may write (~/.local): the menu entry stands beside bin/.
    const fs::path prefix = scratch.path() / "prefix" / ".local";
    const fs::path withEntry = prefix / "bin";
    fs::create_directories(withEntry);
    fs::create_directories(prefix / "share" / "applications");
    writeBytes(prefix / "share" / "applications" / "org.vorlane.Shichen.desktop",
               "[Desktop Entry]");
    // Another program's menu entry beside it makes no installed copy of this one.
    const fs::path otherEntry = scratch.path() / "other" / "bin";
    fs::create_directories(otherEntry);
    fs::create_directories(otherEntry.parent_path() / "share" / "applications");
    writeBytes(otherEntry.parent_path() / "share" / "applications" / "org.example.Other.desktop",
               "[Desktop Entry]");
    const fs::path user = scratch.path() / "home" / ".config" / "vorlane-shichen";
    // The cases run in order: the second case creates the user folder, so the third checks that an
    // existing folder is accepted.
    const struct {
        const char* what;
        fs::path executableFolder, userFolder, expected;
    } cases[] = {
        {"portable copy", open, user, open},
        {"installed copy", closed, user, user},
        {"installed copy, folder already made", closed, user, user},
        {"installed copy, user folder cannot be made", closed, aFile / "vorlane-shichen", closed},
        {"installed copy, home unknown", closed, fs::path{}, closed},
        {"installed with its menu entry beside it", withEntry, user, user},
        {"installed with its menu entry, folder named with a slash", withEntry / "", user, user},
        {"another program's menu entry beside it", otherEntry, user, otherEntry},
        {"packaged copy, root included", "/usr/bin", user, user},
        {"packaged copy elsewhere under /usr", "/usr/local/games", user, user},
        {"packaged copy, home unknown", "/usr/bin", fs::path{}, "/usr/bin"},
        {"executable not found", fs::path{}, user, fs::path{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(settings::chooseRunDirectory(c.executableFolder, c.userFolder), c.expected);
    }
    // The portable copy made nothing; the folders made for the installed one are the user's
    // alone, as the configuration folder should be.
    ASSERT_TRUE(fs::is_directory(user));
    // The user folder and the two folders above it must be created with mode 0700; masking with
    // perms::all leaves out the sticky and set-id bits.
    for (const fs::path& made : {user, user.parent_path(), user.parent_path().parent_path()}) {
        SCOPED_TRACE(made.string());
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms(0700));
    }
    // The failed attempt to create a folder below a regular file must leave that file in place.
    EXPECT_TRUE(fs::is_regular_file(aFile));
    fs::permissions(closed, fs::perms(0755));
}

TEST(Settings, UserRunDirectoryFollowsXdgConfigHome) {
    // The old values are copied into strings before setenv runs, since setenv may invalidate the
    // pointer getenv returned.
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string before = saved != nullptr ? saved : "";
    const char* savedHome = std::getenv("HOME");
    const std::string home = savedHome != nullptr ? savedHome : "";
    ::setenv("HOME", "/home/玩家", 1);
    const struct {
        const char* value; // nullptr: unset
        fs::path expected;
    } cases[] = {
        {"/srv/配置", "/srv/配置/vorlane-shichen"},
        {nullptr, "/home/玩家/.config/vorlane-shichen"},
        {"", "/home/玩家/.config/vorlane-shichen"},
        {"relative/config", "/home/玩家/.config/vorlane-shichen"}, // ignored, as XDG says
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        if (c.value != nullptr) {
            ::setenv("XDG_CONFIG_HOME", c.value, 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        EXPECT_EQ(settings::userRunDirectory(), c.expected);
    }
    if (saved != nullptr) {
        ::setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    // HOME is reset only if it was set before; otherwise the test value stays.
    if (savedHome != nullptr) ::setenv("HOME", home.c_str(), 1);
}
#endif
