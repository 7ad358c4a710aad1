/*
 * Tests the shell folder helpers: the desktop path read from user-dirs.dirs, path extensions, file
 * existence and the check for an installed folder. The Folders fixture saves each listed
 * environment variable, unsets it, and points HOME and XDG_CONFIG_HOME into a scratch directory;
 * TearDown puts every saved value or absence back. Desktop tests write user-dirs.dirs through
 * writeUserDirs, create the folders they expect, and compare the result with slashed, since the
 * returned path ends in one slash.
 */
#include "platform/shell/folders.h"

#include "tests/support/testFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using shell::desktopFolderPath;

namespace {

// A scratch home: HOME, XDG_CONFIG_HOME (outside the home, to see that it is honoured) and
// the other variables that the folders read, all restored afterwards.
class Folders : public ::testing::Test {
  protected:
    // The folders are created first, and every variable is saved before any is unset, so TearDown
    // restores the host's values even for the two that are then overwritten.
    void SetUp() override {
        fs::create_directories(home);
        fs::create_directories(config);
        for (const char* name : variables) {
            const char* value = std::getenv(name);
            // nullopt records that the variable was absent, so TearDown unsets it instead of
            // setting it to an empty string.
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }

    // gtest runs this after the body even when an expectation failed, so a failing test cannot
    // leave the scratch HOME behind for later tests.
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
    }

    void writeUserDirs(const std::string& text, const fs::path& dir) {
        testsupport::writeBytes(dir / "user-dirs.dirs", text);
    }

    // "dir/" as desktopFolderPath gives it.
    static std::string slashed(const fs::path& dir) { return dir.string() + "/"; }

    static constexpr const char* variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                                "XDG_CACHE_HOME", "TMPDIR"};
    testsupport::TempDir scratch;
    // Members are initialised in declaration order, so scratch must stay declared before root, or
    // root would read a TempDir not yet built.
    const fs::path root = scratch.path(), home = root / "home", config = root / "config";
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

struct DesktopCase {
    const char* userDirs; // user-dirs.dirs; "@ROOT@" stands for the scratch root
    const char* expected; // relative to home, or absolute when it starts with "@ROOT@"
};

} // namespace

// The first cases cover $HOME and ${HOME}, a trailing slash, comments, indentation and other keys,
// a repeated key where the later line wins, no quotes, an absolute path, escaped quotes, and $HOME
// alone naming the home itself.
TEST_F(Folders, DesktopFromUserDirs) {
    const DesktopCase cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/桌面\"\n", "桌面"},
        {"XDG_DESKTOP_DIR=\"${HOME}/桌面\"\n", "桌面"},
        {"XDG_DESKTOP_DIR=\"$HOME/桌面/\"\n", "桌面"},
        {"# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n"
         "  XDG_DESKTOP_DIR=\"$HOME/桌面\"   # localised\nXDG_DOCUMENTS_DIR=\"$HOME/文档\"\n",
         "桌面"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n", "桌面"},
        {"XDG_DESKTOP_DIR=$HOME/桌面\n", "桌面"},
        {"XDG_DESKTOP_DIR=\"@ROOT@/elsewhere\"\n", "@ROOT@/elsewhere"},
        {"XDG_DESKTOP_DIR=\"$HOME/my \\\"desk\\\"\"\n", "my \"desk\""},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", ""},
        // Not the desktop, or not an absolute path: the default ~/Desktop.
        {"XDG_DESKTOP_DIRS=\"$HOME/桌面\"\n", "Desktop"},
        {"#XDG_DESKTOP_DIR=\"$HOME/桌面\"\n", "Desktop"},
        {"XDG_DESKTOP_DIR=\"桌面\"\n", "Desktop"},
        {"XDG_DESKTOP_DIR=\"\\$HOME/桌面\"\n", "Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOMEX/桌面\"\n", "Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOME/桌面\n", "Desktop"},
        {"", "Desktop"},
    };
    // The expected folders must exist, since a desktop folder that is missing gives an empty
    // result.
    for (const char* dir : {"桌面", "Desktop", "my \"desk\""}) {
        fs::create_directories(home / dir);
    }
    fs::create_directories(root / "elsewhere");
    auto resolve = [&](std::string text) {
        // Replaces every occurrence; 6 is the length of "@ROOT@", so with root /tmp/r the text
        // "@ROOT@/elsewhere" becomes /tmp/r/elsewhere.
        for (std::size_t at; (at = text.find("@ROOT@")) != std::string::npos;) {
            text.replace(at, 6, root.string());
        }
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userDirs);
        // Each case overwrites the same file, so no case sees the text of an earlier one.
        writeUserDirs(resolve(c.userDirs), config);
        std::string expected = resolve(c.expected);
        // Only a resolved @ROOT@ value starts with "/"; anything else is taken relative to home.
        fs::path dir = expected.starts_with("/") ? fs::path(expected) : home / expected;
        // For the "$HOME" case, home / "" would already end in a slash and slashed would add a
        // second, so the home itself is used.
        if (std::string(c.expected).empty()) {
            dir = home;
        }
        EXPECT_EQ(desktopFolderPath(), slashed(dir));
    }
}

// With a file in both places, the one under XDG_CONFIG_HOME is expected to win.
TEST_F(Folders, UserDirsFileComesFromTheConfigHome) {
    fs::create_directories(home / "桌面");
    fs::create_directories(home / "Desk");
    fs::create_directories(home / ".config");
    writeUserDirs("XDG_DESKTOP_DIR=\"$HOME/桌面\"\n", config);
    writeUserDirs("XDG_DESKTOP_DIR=\"$HOME/Desk\"\n", home / ".config");
    EXPECT_EQ(desktopFolderPath(), slashed(home / "桌面"));
    // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
    setenv("XDG_CONFIG_HOME", "config", 1);
    EXPECT_EQ(desktopFolderPath(), slashed(home / "Desk"));
}

TEST_F(Folders, MissingDesktopGivesEmpty) {
    writeUserDirs("XDG_DESKTOP_DIR=\"$HOME/桌面\"\n", config);
    fs::create_directories(home / "Desktop"); // not the user's desktop: no stand-in
    // The configured 桌面 does not exist, and an existing ~/Desktop is not taken in its place.
    EXPECT_EQ(desktopFolderPath(), "");
    fs::remove(config / "user-dirs.dirs");
    fs::remove(home / "Desktop");
    // With neither the file nor the default folder, the result is still empty.
    EXPECT_EQ(desktopFolderPath(), "");
}

// Without the config directory there is no user-dirs.dirs, so the existing 桌面 is not found and the
// default ~/Desktop is missing.
TEST_F(Folders, DesktopMissingWithoutItsConfigHome) {
    fs::create_directories(home / "桌面");
    fs::remove_all(config);
    EXPECT_EQ(desktopFolderPath(), "");
    fs::create_directories(config);
    writeUserDirs("XDG_DESKTOP_DIR=\"$HOME/桌面\"\n", config);
    EXPECT_EQ(desktopFolderPath(), slashed(home / "桌面"));
}

TEST_F(Folders, DesktopDefaultsUnderTheHome) {
    // With the variable unset, ~/.config is read, which holds no user-dirs.dirs here, so the
    // default folder is expected.
    unsetenv("XDG_CONFIG_HOME");
    fs::create_directories(home / "Desktop");
    EXPECT_EQ(desktopFolderPath(), slashed(home / "Desktop"));
}

TEST_F(Folders, DesktopHasOneTrailingSlash) {
    fs::create_directories(root / "desk");
    // Whether the configured path ends in none, one or two slashes, the result is expected to end
    // in exactly one.
    for (const std::string suffix : {"", "/", "//"}) {
        SCOPED_TRACE(suffix);
        writeUserDirs("XDG_DESKTOP_DIR=\"" + root.string() + "/desk" + suffix + "\"\n", config);
        EXPECT_EQ(desktopFolderPath(), slashed(root / "desk"));
    }
}

TEST(PathExtension, LastComponent) {
    // The extension is the last dot onward in the last component, with its case kept; a name whose
    // only dot leads it, as in .bashrc, has none, while "a." gives ".".
    const std::pair<const char*, const char*> cases[] = {
        {"a", ""},
        {"a.url", ".url"},
        {"a.URL", ".URL"},
        {"a.b.url", ".url"},
        {"/home/u/桌面/导航", ""},
        {"/home/u/桌面/导航.url", ".url"},
        {"dir.d/a", ""},
        {"dir.d/", ""},
        {"a.", "."},
        {".bashrc", ""},
        {"dir/.bashrc", ""},
        {".bashrc.url", ".url"},
        {"..", ""},
        {"", ""},
    };
    for (const auto& [path, extension] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(shell::pathExtension(path), extension);
    }
}

TEST_F(Folders, FileExists) {
    const fs::path file = root / "导航.url", dir = root / "dir", link = root / "dangling";
    std::ofstream(file) << "x";
    fs::create_directories(dir);
    fs::create_symlink(root / "nothing", link);

    EXPECT_TRUE(shell::fileExists(file));
    EXPECT_TRUE(shell::fileExists(dir));
    // A symlink to nothing counts as missing, so the link is followed rather than checked itself.
    EXPECT_FALSE(shell::fileExists(link));
    EXPECT_FALSE(shell::fileExists(root / "missing"));
}

// A folder under /usr is a package's; elsewhere a copy is installed when its menu entry was
// installed beside it, as `cmake --install` does into any prefix.
TEST_F(Folders, InstalledFolders) {
    const fs::path local = root / "home" / ".local", entries = local / "share" / "applications";
    fs::create_directories(local / "bin");
    fs::create_directories(entries);
    testsupport::writeBytes(entries / "org.vorlane.Shichen.desktop", "[Desktop Entry]\n");
    // Installed by a tool that links the prefix's files to where it keeps them (GNU Stow).
    const fs::path stowed = root / "stow-target",
                   kept = root / "stow" / "org.vorlane.Shichen.desktop";
    fs::create_directories(stowed / "bin");
    fs::create_directories(stowed / "share" / "applications");
    fs::create_directories(kept.parent_path());
    testsupport::writeBytes(kept, "[Desktop Entry]\n");
    // The prefix's menu entry is only a link into another tree; the case for stowed below expects
    // it to count.
    fs::create_symlink(kept, stowed / "share" / "applications" / "org.vorlane.Shichen.desktop");
    // A link to nothing, and a menu entry of another program.
    const fs::path dangling = root / "dangling", other = root / "other";
    for (const fs::path& p : {dangling, other})
        fs::create_directories(p / "bin"), fs::create_directories(p / "share" / "applications");
    fs::create_symlink(root / "nothing",
                       dangling / "share" / "applications" / "org.vorlane.Shichen.desktop");
    testsupport::writeBytes(other / "share" / "applications" / "org.example.Other.desktop", "x");

    // The /usr cases expect a match on whole path components, so /usrlocal fails, and
    // /usr/../opt/bin fails because its .. leads out of /usr.
    const struct {
        fs::path folder;
        bool installed;
    } cases[] = {
        {"/usr", true},
        {"/usr/bin", true},
        {"/usr/bin/", true},
        {"/usr/local/bin", true},
        {"/usr/../opt/bin", false},
        {"/usrlocal/bin", false},
        {"/opt/vorlane", false},
        {local / "bin", true},
        {local / "bin" / "", true},
        {local / "bin" / "..", false}, // the folder .local itself: its ../share is another's
        {stowed / "bin", true},
        {dangling / "bin", false},
        {other / "bin", false},
        {root, false},
        {fs::path{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        // The second argument names the program whose menu entry, a .desktop file, is looked for
        // beside the folder.
        EXPECT_EQ(shell::isInstalledFolder(c.folder, "org.vorlane.Shichen"), c.installed);
    }
    // The menu entry is the given program's.
    EXPECT_TRUE(shell::isInstalledFolder(other / "bin", "org.example.Other"));
    // ~/.local holds only the entry of org.vorlane.Shichen, so asking for another program fails.
    EXPECT_FALSE(shell::isInstalledFolder(local / "bin", "org.example.Other"));
}
