// The Windows shell backend: the special folders as the system names them, the extension rule
// of the shell, files by their UTF-8 names, and the launcher.

#include "platform/encoding/paths.h"
#include "platform/shell/folders.h"
#include "platform/shell/launch.h"
#include "platform/shell/process.h"
#include "tests/support/testFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <shlobj.h>
#include <string>
#include <thread>
#include <windows.h>

namespace fs = std::filesystem;
using encoding::pathFromUtf8;
using encoding::utf8FromPath;

namespace {

// Polls for the file up to 400 times at 50 ms, about 20 seconds in all, and returns the path
// whether or not it appeared, so the caller's own exists() assertion reports a file that never
// came.
fs::path waitFor(const fs::path& file) {
    for (int i = 0; i < 400 && !fs::exists(file); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return file;
}

} // namespace

TEST(Folders, DesktopIsTheShellsEndingWithOneBackslash) {
    const std::string folder = shell::desktopFolderPath();
    // At least four characters, so that the last two can be indexed and a bare drive root cannot
    // pass.
    ASSERT_GE(folder.size(), 4u);
    EXPECT_EQ(folder.back(), '\\');
    // The path ends with exactly one backslash, not a doubled one.
    EXPECT_NE(folder[folder.size() - 2], '\\');
    EXPECT_TRUE(fs::is_directory(pathFromUtf8(folder)));
    wchar_t buffer[MAX_PATH + 1] = {};
    // The shell's own answer is the reference; FALSE asks it not to create the folder.
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_DESKTOPDIRECTORY, FALSE));
    // The backend's UTF-8 result, turned back into a wide path, must equal the shell's path plus
    // the single trailing backslash.
    EXPECT_EQ(pathFromUtf8(folder).wstring(), std::wstring(buffer) + L"\\");
}

TEST(Folders, ProgramFilesHoldInstalledCopies) {
    wchar_t buffer[MAX_PATH + 1] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_PROGRAM_FILES, FALSE));
    const fs::path programs(buffer);
    std::wstring upper = programs.wstring();
    // Upper-cases the wide copy in place, so that the case-insensitive match below gets a spelling
    // that differs only in case.
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    // Program Files itself, anything under it at any depth, and forward slashes all count. A
    // sibling whose name only begins with the same text, a path that climbs out with "..", an
    // unrelated drive folder, the desktop and the empty path do not.
    const struct {
        fs::path folder;
        bool installed;
    } cases[] = {
        {programs, true},
        {programs / L"Vorlane时辰提醒工具", true},
        {programs / L"Vorlane" / L"bin", true},
        {fs::path(upper) / L"Vorlane", true}, // names on Windows have no case
        {programs.wstring() + L"/Vorlane", true},
        {programs.wstring() + L" Extra\\Vorlane", false},
        {programs / L".." / L"Vorlane", false},
        {L"C:\\Games\\Vorlane", false},
        {pathFromUtf8(shell::desktopFolderPath()), false}, // the desktop
        {fs::path{}, false},
    };
    for (const auto& c : cases) {
        // Names the failing case in the output.
        SCOPED_TRACE(utf8FromPath(c.folder));
        EXPECT_EQ(shell::isInstalledFolder(c.folder, "org.vorlane.Shichen"), c.installed);
    }
}

// An input path and the extension the shell is expected to report for it.
struct Extension {
    const char* path;
    const char* extension;
};

// The extension runs from the last dot of the last path component and keeps its case. It is empty
// when the only dot is in a folder name or a blank follows it, and a name that starts with a dot
// is all extension.
TEST(PathExtension, WhereTheShellFindsIt) {
    for (const Extension& c : {Extension{"a", ""},
                               {"a.url", ".url"},
                               {"a.URL", ".URL"},
                               {"a.b.url", ".url"},
                               {"a.b", ".b"},
                               {".url", ".url"},
                               {"dir.d\\a", ""},
                               {"a.b c", ""},
                               {"C:\\桌面\\导航", ""},
                               {"C:\\桌面\\导航.url", ".url"},
                               {"", ""}}) {
        EXPECT_EQ(shell::pathExtension(c.path), c.extension) << c.path;
    }
}

TEST(Files, ExistByTheirUtf8Names) {
    testsupport::TempDir scratch;
    // The name is built from UTF-8 text, so the test goes through the same conversion the backend
    // uses.
    const fs::path file = scratch.path() / pathFromUtf8("导航.url");
    EXPECT_FALSE(shell::fileExists(file));
    testsupport::writeBytes(file, std::string_view("[InternetShortcut]\r\n"));
    EXPECT_TRUE(shell::fileExists(file));
    // The name on disk is the UTF-8 text, not its bytes taken one by one.
    bool listed = false;
    // The directory listing shows whether the stored name converts back to the same UTF-8 text.
    for (const auto& entry : fs::directory_iterator(scratch.path())) {
        listed = listed || utf8FromPath(entry.path().filename()) == "导航.url";
    }
    EXPECT_TRUE(listed);
    // After removal fileExists must report false again, so it follows the state on disk.
    fs::remove(file);
    EXPECT_FALSE(shell::fileExists(file));

    const fs::path folder = scratch.path() / pathFromUtf8("桌面");
    fs::create_directory(folder);
    // A directory counts as existing, and the empty path does not.
    EXPECT_TRUE(shell::fileExists(folder));
    EXPECT_FALSE(shell::fileExists(""));
}

TEST(Process, ExecutablePathIsThisProgram) {
    const fs::path self = shell::executablePath();
    EXPECT_TRUE(self.is_absolute());
    // The name must be this test binary's own, not the name of a loader or host process.
    EXPECT_EQ(self.filename(), fs::path(L"shell_windows_tests.exe"));
    EXPECT_TRUE(fs::is_regular_file(self));
}

TEST(Launch, RunsTheProgramInItsOwnFolderWithoutArguments) {
    testsupport::TempDir scratch;
    // A folder name with a blank, quotes and Chinese: nothing may split it.
    const fs::path folder = scratch.path() / pathFromUtf8("游戏 '登录器'");
    fs::create_directories(folder);
    const fs::path program = folder / pathFromUtf8("登录器.exe");
    // LAUNCH_PROBE is the probe program's path; it is copied under the awkward name so that the
    // launcher must pass that path intact.
    fs::copy_file(LAUNCH_PROBE, program);

    ASSERT_TRUE(shell::launchDetached(program));
    // launchDetached returns without waiting, so the marker the probe writes is polled for.
    const fs::path marker = waitFor(folder / "marker");
    ASSERT_TRUE(fs::exists(marker));
    // The expected marker holds the probe's working folder as UTF-8 and a count of zero arguments.
    EXPECT_EQ(testsupport::readBytes(marker), utf8FromPath(folder) + "\nargs=0\n");
}

TEST(Launch, RefusesWhatItCannotRun) {
    testsupport::TempDir scratch;
    const fs::path root = scratch.path();
    testsupport::writeBytes(root / "garbage.exe", std::string_view("not a program\r\n"));
    fs::create_directory(root / "folder.exe");
    // Each of these must make launchDetached return false: an empty path, a missing file, a file
    // that is not a program, and a directory with a program's extension.
    for (const fs::path& path :
         {fs::path(), root / "missing.exe", root / "garbage.exe", root / "folder.exe"}) {
        EXPECT_FALSE(shell::launchDetached(path)) << path;
    }
}
