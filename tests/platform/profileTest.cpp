#include "platform/profile/profile.h"
#include "platform/encoding/gbk.h"
#include "tests/support/heldLock.h"
#include "tests/support/testFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

// Fixtures are written in UTF-8 here and stored as GBK, as the program stores them.
using encoding::toGbk;
using testsupport::namesIn;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

#ifndef _WIN32
unsigned permissionsOf(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_mode & 07777;
}
#endif

const std::string fallback = "FB";

class Profile : public ::testing::Test {
  protected:
    testsupport::TempDir scratch;
    const fs::path dir = scratch.path();
    const fs::path file = dir / "test.ini";
};

struct WriteCase {
    const char* what;
    std::optional<std::string> before; // UTF-8; no file when empty
    std::string section;
    std::string key;
    std::string value;
    std::string after;
};

TEST_F(Profile, WriteProducesExactBytes) {
    const WriteCase cases[] = {
        {"first write creates file and section", std::nullopt, "设置", "第一次启动", "1",
         "[设置]\r\n第一次启动=1\r\n"},
        {"replaced in its own line", "[a]\r\nk=old\r\nz=1\r\n", "a", "k", "new",
         "[a]\r\nk=new\r\nz=1\r\n"},
        {"stored spelling kept, blanks dropped", "[Sect]\r\n  Key = old \r\nz=1\r\n", "SECT", "kEY",
         "v", "[Sect]\r\nKey=v\r\nz=1\r\n"},
        {"appended at the end of the right section", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\n", "a", "k",
         "v", "[a]\r\nx=1\r\nk=v\r\n\r\n[b]\r\ny=2\n"},
        {"key of the same name in another section untouched", "[a]\r\nx=1\r\n[b]\r\nk=1\r\n", "a",
         "k", "2", "[a]\r\nx=1\r\nk=2\r\n[b]\r\nk=1\r\n"},
        {"comments and blank lines kept",
         "; head\r\n\r\n[a]\r\n; note\r\nx=1\r\n; tail\r\n\r\n[b]\r\n", "a", "k", "v",
         "; head\r\n\r\n[a]\r\n; note\r\nx=1\r\nk=v\r\n; tail\r\n\r\n[b]\r\n"},
        {"section without keys", "[a]\r\n\r\n[b]\r\nx=1\r\n", "a", "k", "v",
         "[a]\r\nk=v\r\n\r\n[b]\r\nx=1\r\n"},
        {"missing section appended at the end", "[a]\r\nx=1\r\n", "b", "k", "v",
         "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
        {"key after a last line without ending", "[a]\nx=1", "a", "k", "v", "[a]\nx=1\r\nk=v\r\n"},
        {"CR alone ends a line", "[a]\rk=1\ry=2\r", "a", "k", "2", "[a]\rk=2\r\ny=2\r"},
        {"key after a last line ending in CR", "[a]\rx=1\r", "a", "k", "v", "[a]\rx=1\rk=v\r\n"},
        {"CR alone before a section", "[a]\rx=1\r[b]\rk=1", "b", "k", "2",
         "[a]\rx=1\r[b]\rk=2\r\n"},
        {"section after a last line without ending", "[a]\nx=1", "b", "k", "v",
         "[a]\nx=1\r\n[b]\r\nk=v\r\n"},
        {"LF-only file: other lines keep LF", "[a]\nk=1\ny=2\n", "a", "k", "2",
         "[a]\nk=2\r\ny=2\n"},
        {"first matching section and key win", "[a]\r\nk=1\r\nk=2\r\n[A]\r\nk=3\r\n", "a", "k", "9",
         "[a]\r\nk=9\r\nk=2\r\n[A]\r\nk=3\r\n"},
        {"a comment is never a key", "[a]\r\n;k=1\r\n", "a", "k", "2", "[a]\r\nk=2\r\n;k=1\r\n"},
        {"empty value", "[a]\r\nk=1\r\n", "a", "k", "", "[a]\r\nk=\r\n"},
        {"GBK key name", "[设置]\r\n左边=1\r\n顶边=2\r\n", "设置", "顶边", "-5",
         "[设置]\r\n左边=1\r\n顶边=-5\r\n"},
        // 丄 and 乤 differ only in a trail byte that reads as "A" or "a" on its own.
        {"GBK trail byte is not a letter", "[设置]\r\n丄=1\r\n", "设置", "乤", "2",
         "[设置]\r\n丄=1\r\n乤=2\r\n"},
        // The trail byte of 腯 reads as "]" on its own.
        {"GBK trail byte is not a bracket", "[腯]\r\nk=1\r\n", "腯", "k", "2", "[腯]\r\nk=2\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        if (c.before) writeBytes(file, toGbk(*c.before));
        EXPECT_TRUE(profile::writeString(file, toGbk(c.section), toGbk(c.key), toGbk(c.value)));
        EXPECT_EQ(readBytes(file), toGbk(c.after));
        EXPECT_EQ(profile::readString(file, toGbk(c.section), toGbk(c.key), fallback),
                  toGbk(c.value));
        EXPECT_EQ(namesIn(dir), std::set<std::string>{"test.ini"}); // no temporary file left
    }
}

struct ReadCase {
    const char* what;
    std::string content; // UTF-8
    std::string section;
    std::string key;
    std::string expected;
};

TEST_F(Profile, ReadFindsTheRightValue) {
    const ReadCase cases[] = {
        {"CR LF", "[a]\r\nk=v\r\n", "a", "k", "v"},
        {"LF alone", "[a]\nk=v\n", "a", "k", "v"},
        {"CR alone", "[a]\rk=v\rx=1", "a", "k", "v"},
        {"CR alone ends the section", "[a]\rx=1\r[b]\rk=v\r", "a", "k", fallback},
        {"CR LF CR: an empty line between", "[a]\r\n\rk=v\r\n", "a", "k", "v"},
        {"no ending on the last line", "[a] ; note\r\nk=v", "a", "k", "v"},
        {"empty value is not the fallback", "[a]\r\nk=\r\n", "a", "k", ""},
        {"line without = is no key", "[a]\r\nk\r\n", "a", "k", fallback},
        {"missing key", "[a]\r\nx=1\r\n", "a", "k", fallback},
        {"missing section", "[b]\r\nk=1\r\n", "a", "k", fallback},
        {"key of another section", "[a]\r\nx=1\r\n[b]\r\nk=2\r\n", "a", "k", fallback},
        {"blanks around names and value", "  [ a ]  \r\n  k  =  v w  \r\n", "a", "k", "v w"},
        {"value holding =", "[a]\r\nk=x=y\r\n", "a", "k", "x=y"},
        {"double quotes removed", "[a]\r\nk=\"v w\"\r\n", "a", "k", "v w"},
        {"single quotes removed", "[a]\r\nk='v'\r\n", "a", "k", "v"},
        {"empty quotes", "[a]\r\nk=\"\"\r\n", "a", "k", ""},
        {"unlike quotes kept", "[a]\r\nk=\"v'\r\n", "a", "k", "\"v'"},
        {"a lone quote kept", "[a]\r\nk=\"\r\n", "a", "k", "\""},
        {"inner quotes kept", "[a]\r\nk=a\"b\"\r\n", "a", "k", "a\"b\""},
        {"ASCII case ignored", "[SeCt]\r\nKEY=1\r\n", "sECT", "key", "1"},
        {"comment never matched", "[a]\r\n;k=1\r\n", "a", "k", fallback},
        {"first key wins", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "1"},
        {"first section wins", "[a]\r\nx=1\r\n[a]\r\nk=3\r\n", "a", "k", fallback},
        {"[ without ] is no section", "[a\r\nk=1\r\n", "a", "k", fallback},
        {"GBK names and value", "[设置]\r\n左边=１２０\r\n", "设置", "左边", "１２０"},
        {"GBK trail byte is not a letter", "[设置]\r\n丄=1\r\n", "设置", "乤", fallback},
        {"GBK trail byte is not a bracket", "[腯]\r\nk=1\r\n", "腯", "k", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(file, toGbk(c.content));
        EXPECT_EQ(profile::readString(file, toGbk(c.section), toGbk(c.key), fallback),
                  toGbk(c.expected));
    }
}

TEST_F(Profile, ReadWithoutFileGivesFallback) {
    EXPECT_EQ(profile::readString(file, "a", "k", fallback), fallback);
    EXPECT_EQ(profile::readString(file, "a", "k"), "");
    EXPECT_EQ(profile::readString(dir, "a", "k", fallback), fallback); // a directory
}

TEST_F(Profile, FallbackLosesItsTrailingBlanks) {
    writeBytes(file, "[a]\r\nk=1\r\n");
    const std::pair<std::string, std::string> cases[] = {
        {"fb  ", "fb"}, {"fb\t \t", "fb"}, {"  fb", "  fb"}, {" f b ", " f b"}, {"   ", ""},
    };
    for (const auto& [given, expected] : cases) {
        SCOPED_TRACE("[" + given + "]");
        EXPECT_EQ(profile::readString(file, "a", "missing", given), expected);
        EXPECT_EQ(profile::readString(dir / "none.ini", "a", "k", given), expected);
    }
    EXPECT_EQ(profile::readString(file, "a", "k", "fb "), "1"); // a stored value wins
}

#ifndef _WIN32
// Runs work in a child process; true when it returned true within the limit. A child that
// hangs is killed, so a test of something that must not block fails instead of hanging.
bool finishesWithin(std::chrono::seconds limit, const std::function<bool()>& work) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(work() ? 0 : 1);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "still running after " << limit.count() << " s";
            return false;
        }
        ::usleep(10000);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(Profile, SpecialFilesAreNeitherWaitedOnNorWritten) {
    // Under the file's name, or behind a link of that name: nothing but a regular file is read
    // (it gives the fallback at once) or written.
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const struct {
        const char* what;
        fs::path name;
        std::function<void()> make;
    } cases[] = {
        {"a FIFO", dir / "as-fifo.ini",
         [&] { ASSERT_EQ(::mkfifo((dir / "as-fifo.ini").c_str(), 0644), 0); }},
        {"a link to a FIFO", dir / "to-fifo.ini",
         [&] { fs::create_symlink(fifo, dir / "to-fifo.ini"); }},
        {"a link to /dev/null", dir / "to-null.ini",
         [&] { fs::create_symlink("/dev/null", dir / "to-null.ini"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_TRUE(finishesWithin(std::chrono::seconds(10), [&] {
            return profile::readString(c.name, "a", "k", fallback) == fallback &&
                   !profile::writeString(c.name, "a", "k", "1");
        }));
        EXPECT_FALSE(fs::is_regular_file(c.name));
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(namesIn(dir),
              (std::set<std::string>{"fifo", "as-fifo.ini", "to-fifo.ini", "to-null.ini"}));
}

#else
TEST_F(Profile, DevicesAndFoldersAreNeitherWaitedOnNorWritten) {
    // Names the system takes for devices, whatever folder they stand in, and a folder: nothing
    // but a file on disk is read (it gives the fallback at once) or written.
    fs::create_directory(dir / "folder.ini");
    for (const fs::path& name : {dir / "nul", dir / "con", dir / "folder.ini"}) {
        SCOPED_TRACE(name.string());
        EXPECT_EQ(profile::readString(name, "a", "k", fallback), fallback);
        EXPECT_FALSE(profile::writeString(name, "a", "k", "1"));
    }
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"folder.ini"});
}
#endif

TEST_F(Profile, FileWithoutWritePermissionIsNotChanged) {
    // The folder is writable, so the replacement could be put in place; the file's own
    // permission says no. Root included: a file with no write bit is read-only to everyone.
    for (const unsigned mode : {0444u, 0400u, 0555u}) {
        SCOPED_TRACE(mode);
        writeBytes(file, "[a]\r\nk=1\r\n");
        fs::permissions(file, static_cast<fs::perms>(mode));
        EXPECT_FALSE(profile::writeString(file, "a", "k", "2"));
        EXPECT_FALSE(profile::writeString(file, "a", "new", "2"));
        EXPECT_EQ(readBytes(file), "[a]\r\nk=1\r\n");
#ifndef _WIN32
        EXPECT_EQ(permissionsOf(file), mode);
#else
        EXPECT_TRUE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY);
#endif
        EXPECT_EQ(profile::readString(file, "a", "k"), "1");
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"test.ini"});
}

TEST_F(Profile, Utf8FileWithByteOrderMarkStaysUtf8) {
    const std::string mark = "\xEF\xBB\xBF";
    // Saved by an editor: UTF-8 with a mark, LF lines, a character GBK does not have.
    const std::string before = mark + "; ünïcödé 😀 注释\n[设置]\n第一次启动=1\n左边=“１２”\n";
    struct Case {
        const char* what;
        std::string key, value; // UTF-8, stored as GBK by the caller
        std::string after;      // UTF-8
    };
    const Case cases[] = {
        {"value replaced in its line", "左边", "-5",
         mark + "; ünïcödé 😀 注释\n[设置]\n第一次启动=1\n左边=-5\r\n"},
        {"new key appended", "提醒时辰列表", "巳*午*",
         mark + "; ünïcödé 😀 注释\n[设置]\n第一次启动=1\n左边=“１２”\n提醒时辰列表=巳*午*\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(file, before);
        EXPECT_EQ(profile::readString(file, toGbk("设置"), toGbk("第一次启动"), fallback), "1");
        EXPECT_EQ(profile::readString(file, toGbk("设置"), toGbk("左边"), fallback),
                  toGbk("“１２”"));
        EXPECT_TRUE(profile::writeString(file, toGbk("设置"), toGbk(c.key), toGbk(c.value)));
        EXPECT_EQ(readBytes(file), c.after);
        EXPECT_EQ(profile::readString(file, toGbk("设置"), toGbk(c.key), fallback), toGbk(c.value));
    }
    // A GBK text that has no UTF-8 form is refused rather than written as something else.
    writeBytes(file, before);
    EXPECT_FALSE(profile::writeString(file, toGbk("设置"), toGbk("左边"), "\x81"));
    EXPECT_EQ(readBytes(file), before);
}

TEST_F(Profile, WithoutAValidMarkTheFileIsGbk) {
    const struct {
        const char* what;
        std::string content; // raw bytes
        std::string read;    // 左边 as read
    } cases[] = {
        {"GBK", toGbk("[设置]\r\n左边=1\r\n"), "1"},
        {"UTF-8 without a mark", "[设置]\r\n左边=1\r\n", fallback},
        // As GBK the mark's last byte and the "[" make one character: no section line.
        {"a mark before invalid UTF-8", "\xEF\xBB\xBF" + toGbk("[设置]\r\n左边=1\r\n"), fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(file, c.content);
        EXPECT_EQ(profile::readString(file, toGbk("设置"), toGbk("左边"), fallback), c.read);
        ASSERT_TRUE(profile::writeString(file, toGbk("设置"), toGbk("顶边"), toGbk("七")));
        const std::string after = readBytes(file);
        EXPECT_EQ(after.substr(0, c.content.size()), c.content);
        EXPECT_NE(after.find(toGbk("顶边=七\r\n")), std::string::npos);
    }
}

#ifdef _WIN32
TEST_F(Profile, AWriteWaitsForTheLockBesideTheFile) {
    writeBytes(file, "[a]\r\nk=1\r\n");
    const fs::path lockFile = dir / ".test.ini.lock";
    const HANDLE held = CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    OVERLAPPED whole{};
    ASSERT_TRUE(LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole));
    std::atomic<bool> done{false}, written{false};
    std::thread writer([&] {
        written = profile::writeString(file, "a", "k", "2");
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done.load()) << "the write did not wait for the lock";
    EXPECT_EQ(readBytes(file), "[a]\r\nk=1\r\n");
    UnlockFileEx(held, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(held);
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(readBytes(file), "[a]\r\nk=2\r\n");
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"test.ini"}); // the lock file went with it
}

TEST_F(Profile, TwoWritersLoseNoWrite) {
    // Four processes, each counting its own key up: without the lock, one's read-modify-replace
    // puts back a value that another has just replaced.
    constexpr int writers = 4, rounds = 60;
    const std::wstring probe = fs::absolute(WRITER_PROBE).wstring();
    std::vector<HANDLE> children;
    for (int w = 0; w < writers; ++w) {
        std::wstring commandLine = L"\"" + probe + L"\" \"" + file.wstring() + L"\" k" +
                                   std::to_wstring(w) + L" " + std::to_wstring(rounds);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        ASSERT_TRUE(CreateProcessW(probe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &child))
            << GetLastError();
        CloseHandle(child.hThread);
        children.push_back(child.hProcess);
    }
    ASSERT_EQ(
        WaitForMultipleObjects(static_cast<DWORD>(children.size()), children.data(), TRUE, 120000),
        WAIT_OBJECT_0);
    for (const HANDLE child : children) {
        DWORD status = 1;
        EXPECT_TRUE(GetExitCodeProcess(child, &status));
        EXPECT_EQ(status, 0u);
        CloseHandle(child);
    }
    for (int w = 0; w < writers; ++w)
        EXPECT_EQ(profile::readString(file, "a", "k" + std::to_string(w)), std::to_string(rounds));
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"test.ini"});
}
#else
TEST_F(Profile, AWriteWaitsForTheLockBesideTheFile) {
    writeBytes(file, "[a]\r\nk=1\r\n");
    const fs::path lockFile = dir / ".test.ini.lock";
    const int held = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(profile::writeString(file, "a", "k", "2") ? 0 : 1);
    ::usleep(300000);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the write did not wait for the lock";
    EXPECT_EQ(readBytes(file), "[a]\r\nk=1\r\n");
    ::flock(held, LOCK_UN);
    ::close(held);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readBytes(file), "[a]\r\nk=2\r\n");
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"test.ini"}); // the lock file went with it
}

TEST_F(Profile, TwoWritersLoseNoWrite) {
    // Four processes, each counting its own key up: without the lock, one's read-modify-rename
    // puts back a value that another has just replaced.
    constexpr int writers = 4, rounds = 60;
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t child = ::fork();
        if (child == 0) {
            bool ok = true;
            for (int i = 1; i <= rounds; ++i)
                ok = profile::writeString(file, "a", "k" + std::to_string(w), std::to_string(i)) &&
                     ok;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < writers; ++w)
        EXPECT_EQ(profile::readString(file, "a", "k" + std::to_string(w)), std::to_string(rounds));
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"test.ini"});
}

#endif

// Holds a file as a writer holds its temporary file while it writes it (on Linux a lock on it, on
// Windows a handle that lets nobody remove it), until the object goes.
class HeldAsWriting {
  public:
    explicit HeldAsWriting(const fs::path& file) {
#ifdef _WIN32
        handle_ = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(handle_, INVALID_HANDLE_VALUE);
#else
        fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
#endif
    }
    ~HeldAsWriting() {
#ifdef _WIN32
        CloseHandle(handle_);
#else
        ::close(fd_);
#endif
    }
    HeldAsWriting(const HeldAsWriting&) = delete;
    HeldAsWriting& operator=(const HeldAsWriting&) = delete;

  private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
};

TEST_F(Profile, LeftoverTemporariesAreClearedWhateverProcessNumberTheyBear) {
    // Temporary files that killed writers left behind are removed by the next write, whatever
    // process number their names carry: this process's own among them, since a system may give
    // a new process the number of a killed one (Wine does, after its server was killed). A
    // temporary file that a writer holds stays, and so does whatever is not one.
#ifdef _WIN32
    const std::string self = std::to_string(GetCurrentProcessId());
#else
    const std::string self = std::to_string(::getpid());
#endif
    const std::vector<std::string> leftovers = {".test.ini.tmp-" + self + "-0-12",
                                                ".test.ini.tmp-1-0-34", // a process that runs
                                                ".test.ini.tmp-999999999-3-56"};
    for (const std::string& name : leftovers)
        writeBytes(dir / name, "half");
    const std::string held = ".test.ini.tmp-" + self + "-7-78";
    const std::set<std::string> strangers = {".test.ini.tmp-x", ".other.ini.tmp-1-0-1",
                                             "test.ini.tmp-1-0-1"};
    for (const std::string& name : strangers)
        writeBytes(dir / name, "not ours");
    {
        const HeldAsWriting writing(dir / held);
        ASSERT_TRUE(profile::writeString(file, toGbk("设置"), toGbk("左边"), "5"));
        std::set<std::string> expected = strangers;
        expected.insert({"test.ini", held});
        EXPECT_EQ(namesIn(dir), expected);
    }
    // Once its writer has let go, it is a leftover too.
    ASSERT_TRUE(profile::writeString(file, toGbk("设置"), toGbk("左边"), "6"));
    std::set<std::string> expected = strangers;
    expected.insert("test.ini");
    EXPECT_EQ(namesIn(dir), expected);
}

TEST_F(Profile, LongValuesAreCut) {
    const std::size_t max = profile::maxValueBytes;
    ASSERT_EQ(max, 10239u);
    const std::string whole(max, 'a');
    const struct {
        std::string stored;
        std::string expected;
    } cases[] = {
        {whole, whole},
        {whole + "bcd", whole},
        {"\"" + whole + "x\"", whole}, // quotes removed first, then cut
        // the cut is by bytes, even through a double-byte character
        {std::string(max - 1, 'a') + toGbk("啊"),
         std::string(max - 1, 'a') + toGbk("啊").substr(0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.size());
        writeBytes(file, "[a]\r\nk=" + c.stored + "\r\n");
        EXPECT_EQ(profile::readString(file, "a", "k"), c.expected);
    }
}

TEST_F(Profile, EveryReadSeesTheFileAsItIsNow) {
    ASSERT_TRUE(profile::writeString(file, "a", "k", "1"));
    EXPECT_EQ(profile::readString(file, "a", "k"), "1");
    writeBytes(file, "[a]\nk=2\n");
    EXPECT_EQ(profile::readString(file, "a", "k"), "2");
    ASSERT_TRUE(profile::writeString(file, "a", "k", "3"));
    EXPECT_EQ(readBytes(file), "[a]\nk=3\r\n");
}

// What a change starts from: the value the file holds at that moment.
profile::Edit appending(std::string key, std::string fallback, std::string tail) {
    return {std::move(key), std::move(fallback),
            [tail](std::string_view value) { return std::string(value) + tail; }};
}
profile::Edit setting(std::string key, std::string value) {
    return {std::move(key), {}, [value](std::string_view) { return value; }};
}

TEST_F(Profile, UpdateAppliesEachEditToWhatTheFileHolds) {
    const std::string longValue(profile::maxValueBytes + 50, '7');
    const struct {
        const char* what;
        std::string before;
        std::vector<profile::Edit> edits;
        std::string after;
    } cases[] = {
        {"the stored value", "[a]\r\nk=1,2\r\n", {appending("k", "0", ",3")}, "[a]\r\nk=1,2,3\r\n"},
        {"the fallback for a missing key",
         "[a]\r\nx=1\r\n",
         {appending("k", "0", ",3")},
         "[a]\r\nx=1\r\nk=0,3\r\n"},
        {"no file", "", {appending("k", "0", ",3")}, "[a]\r\nk=0,3\r\n"},
        {"edits in order, each on what the one before left",
         "[a]\r\nk=1\r\n",
         {appending("k", "", ",x"), appending("j", "", "y"), appending("K", "", ",z")},
         "[a]\r\nk=1,x,z\r\nj=y\r\n"},
        {"quotation marks removed for the change",
         "[a]\r\nk=\"1\"\r\n",
         {appending("k", "", "2")},
         "[a]\r\nk=12\r\n"},
        {"a value that stays leaves its line as it stands",
         "[a]\r\n  k = \"v\"  \r\nz=1\r\n",
         {setting("k", "v"), setting("z", "1")},
         "[a]\r\n  k = \"v\"  \r\nz=1\r\n"},
        // A read gives the value cut; a change keeps what it was given.
        {"a long value cut",
         "[a]\r\nk=" + longValue + "\r\n",
         {appending("k", "", "")},
         "[a]\r\nk=" + longValue.substr(0, profile::maxValueBytes) + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        if (!c.before.empty()) writeBytes(file, c.before);
        EXPECT_EQ(profile::update(file, "a", c.edits), profile::Failure::none);
        EXPECT_EQ(readBytes(file), c.after);
        EXPECT_EQ(namesIn(dir), std::set<std::string>{"test.ini"});
    }
}

TEST_F(Profile, UpdateIsAllOrNothing) {
    const std::string before = "[a]\r\nk=1\r\n";
    const std::vector<std::vector<profile::Edit>> refused = {
        {setting("k", "2"), setting("j", "a\nb")}, // a line break in a value
        {setting("k", "2"), setting("j=", "1")},   // a name that is no key
    };
    for (const auto& edits : refused) {
        writeBytes(file, before);
        EXPECT_EQ(profile::update(file, "a", edits), profile::Failure::refused);
        EXPECT_EQ(readBytes(file), before);
    }
}

TEST_F(Profile, AWriteGivesUpALockHeldBeyondItsPatience) {
    // A holder that never lets go (a stopped process): the write fails for now instead of
    // waiting for ever, and changes nothing.
    writeBytes(file, "[a]\r\nk=1\r\n");
    testsupport::HeldLock held(file);
    ASSERT_TRUE(held.held());
    const auto edit = setting("k", "2");
    EXPECT_EQ(profile::update(file, "a", std::span(&edit, 1), std::chrono::milliseconds(50)),
              profile::Failure::inUse);
    EXPECT_EQ(readBytes(file), "[a]\r\nk=1\r\n");
    held.release();
    EXPECT_EQ(profile::update(file, "a", std::span(&edit, 1), std::chrono::milliseconds(50)),
              profile::Failure::none);
    EXPECT_EQ(readBytes(file), "[a]\r\nk=2\r\n");
}

// Bytes of a text as UTF-16 in one byte order, for the files Notepad saves as "Unicode".
std::string utf16(std::string_view utf8, bool bigEndian = false) {
    const std::u16string text = fs::path(std::u8string(utf8.begin(), utf8.end())).u16string();
    std::string out;
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

TEST_F(Profile, Utf16FilesWithAMarkStayUtf16) {
    // Saved by Notepad as "Unicode": a mark, CR LF lines, a character GBK does not have.
    const std::string text = "; ünïcödé 😀 注释\r\n[设置]\r\n第一次启动=1\r\n左边=“１２”\r\n";
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const std::string mark = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        const auto inFile = [&](std::string_view utf8) { return mark + utf16(utf8, bigEndian); };
        writeBytes(file, inFile(text));
        EXPECT_EQ(profile::readString(file, toGbk("设置"), toGbk("第一次启动"), fallback), "1");
        EXPECT_EQ(profile::readString(file, toGbk("设置"), toGbk("左边"), fallback),
                  toGbk("“１２”"));
        ASSERT_TRUE(profile::writeString(file, toGbk("设置"), toGbk("左边"), "-5"));
        ASSERT_TRUE(profile::writeString(file, toGbk("设置"), toGbk("提醒时辰列表"), toGbk("巳*")));
        EXPECT_EQ(
            readBytes(file),
            inFile(
                "; ünïcödé 😀 注释\r\n[设置]\r\n第一次启动=1\r\n左边=-5\r\n提醒时辰列表=巳*\r\n"));
        EXPECT_EQ(profile::readString(file, toGbk("设置"), toGbk("提醒时辰列表")), toGbk("巳*"));
        // A GBK text that has no Unicode form is refused rather than written as another.
        EXPECT_FALSE(profile::writeString(file, toGbk("设置"), toGbk("左边"), "\x81"));
    }
    // A mark and nothing after it: an empty UTF-16 file, which the first write fills.
    writeBytes(file, "\xFF\xFE");
    ASSERT_TRUE(profile::writeString(file, toGbk("设置"), toGbk("第一次启动"), "1"));
    EXPECT_EQ(readBytes(file), "\xFF\xFE" + utf16("[设置]\r\n第一次启动=1\r\n"));
}

TEST_F(Profile, DamagedUtf16FilesAreReadButNeverWritten) {
    // No write could keep these bytes: they are read as far as they go and left as they are.
    const std::string good = "\xFF\xFE" + utf16("[a]\r\nk=1\r\n");
    const std::string cases[] = {
        good + "x",                                      // an odd number of bytes
        good + utf16("; ") + std::string("\x3D\xD8", 2), // a surrogate without its partner
    };
    for (const std::string& content : cases) {
        writeBytes(file, content);
        EXPECT_EQ(profile::readString(file, "a", "k", fallback), "1");
        const auto edit = setting("k", "2");
        EXPECT_EQ(profile::update(file, "a", std::span(&edit, 1)), profile::Failure::refused);
        EXPECT_EQ(readBytes(file), content);
    }
}

TEST_F(Profile, FilesAboveTheBoundAreNeitherReadNorWritten) {
    const std::string head = "[a]\r\nk=1\r\n";
    for (const std::size_t size : {profile::maxFileBytes, profile::maxFileBytes + 1}) {
        SCOPED_TRACE(size);
        writeBytes(file, head);
        fs::resize_file(file, size); // the rest zeros, a line of its own
        const bool readable = size <= profile::maxFileBytes;
        EXPECT_EQ(profile::readString(file, "a", "k", fallback), readable ? "1" : fallback);
        const std::string key = "k";
        EXPECT_EQ(profile::readValues(file, "a", std::span(&key, 1)).failure,
                  readable ? profile::Failure::none : profile::Failure::tooLarge);
        const auto edit = setting("k", "2");
        EXPECT_EQ(profile::update(file, "a", std::span(&edit, 1)),
                  readable ? profile::Failure::none : profile::Failure::tooLarge);
        EXPECT_EQ(readBytes(file).substr(0, head.size()), readable ? "[a]\r\nk=2\r\n" : head);
        EXPECT_EQ(fs::file_size(file), size);
    }
}

TEST_F(Profile, ReadValuesReadsSeveralKeysAsReadStringDoes) {
    writeBytes(file, toGbk("[b]\r\nk=0\r\n[A]\r\nK=1\r\nj=\"2\"\r\nk=3\r\ne=\r\n[a]\r\nm=4\r\n"));
    const std::vector<std::string> keys = {"k", "j", "m", "e", "  ", toGbk("设置")};
    const profile::Values read = profile::readValues(file, "a", keys);
    EXPECT_EQ(read.failure, profile::Failure::none);
    ASSERT_EQ(read.values.size(), keys.size());
    const std::optional<std::string> expected[] = {"1", "2",          std::nullopt,
                                                   "",  std::nullopt, std::nullopt};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        EXPECT_EQ(read.values[i], expected[i]);
        EXPECT_EQ(profile::readString(file, "a", keys[i], fallback),
                  expected[i].value_or(fallback));
    }
    const profile::Values none = profile::readValues(dir / "none.ini", "a", keys);
    EXPECT_EQ(none.failure, profile::Failure::none);
    EXPECT_EQ(none.values, std::vector<std::optional<std::string>>(keys.size()));
    EXPECT_EQ(profile::readValues(dir, "a", keys).failure, profile::Failure::refused);
}

TEST_F(Profile, UnsafeNamesAndLineBreaksAreRefused) {
    const std::string before = "[a]\r\nk=1\r\n";
    const struct {
        std::string section, key, value;
    } cases[] = {
        {"a", "k", "2\r\nevil=1"},
        {"a", "k", "2\nevil=1"},
        {"a", "k", "2\revil=1"},
        {"a", "k", "2\n[b]"},
        {"a", "k=x", "2"},
        {"a", "[k]", "2"},
        {"a", "k]", "2"},
        {"a", "k\nevil", "2"},
        {"a", ";k", "2"},
        {"a", "", "2"},
        {"a", "  ", "2"},
        {"a]x", "k", "2"},
        {"a\nb", "k", "2"},
        {"[a", "k", "2"},
        {"", "k", "2"},
        // A lead byte is no shield: lines split at the LF byte, a key ends at the "=" byte and
        // a lead byte at the end of a section name would swallow its "]".
        {"a", "k\x81\nevil", "2"},
        {"a", "k\x81=x", "2"},
        {"a\x81", "k", "2"},
        {"a\x81\nb", "k", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section + "|" + c.key + "|" + c.value);
        writeBytes(file, before);
        EXPECT_FALSE(profile::writeString(file, c.section, c.key, c.value));
        EXPECT_EQ(readBytes(file), before);
        EXPECT_EQ(profile::readString(file, "a", "evil", fallback), fallback);
        EXPECT_EQ(namesIn(dir), std::set<std::string>{"test.ini"});
    }
}

TEST_F(Profile, WriteIntoImpossiblePlaceChangesNothing) {
    const fs::path plain = dir / "plain";
    writeBytes(plain, "not a directory");
    const fs::path sub = dir / "sub";
    fs::create_directory(sub);
    EXPECT_FALSE(profile::writeString(plain / "x.ini", "a", "k", "1")); // parent is a file
    EXPECT_FALSE(profile::writeString(sub, "a", "k", "1"));             // path is a directory
    EXPECT_FALSE(profile::writeString(dir / "none" / "x.ini", "a", "k", "1"));
    EXPECT_EQ(readBytes(plain), "not a directory");
    EXPECT_TRUE(fs::is_empty(sub));
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"plain", "sub"}));
}

#ifndef _WIN32
TEST_F(Profile, WriteFailingHalfWayLeavesOldFileIntact) {
    const std::string before = toGbk("[设置]\r\n左边=1\r\n; keep me\r\n");
    writeBytes(file, before);
    // Files may not grow beyond 64 bytes: writing the new content fails part of the way through.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written =
        profile::writeString(file, toGbk("设置"), toGbk("左边"), std::string(4096, '7'));
    const auto edit = setting(toGbk("左边"), std::string(4096, '8'));
    const profile::Failure why = profile::update(file, toGbk("设置"), std::span(&edit, 1));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_FALSE(written);
    EXPECT_EQ(why, profile::Failure::noSpace); // as on a full disk
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"test.ini"});
}

TEST_F(Profile, ExistingPermissionsAreKept) {
    for (const unsigned mode : {0600u, 0640u, 0755u}) {
        SCOPED_TRACE(mode);
        writeBytes(file, "[a]\r\nk=1\r\n");
        fs::permissions(file, static_cast<fs::perms>(mode));
        ASSERT_TRUE(profile::writeString(file, "a", "k", "2"));
        EXPECT_EQ(readBytes(file), "[a]\r\nk=2\r\n");
        EXPECT_EQ(permissionsOf(file), mode);
    }
}

TEST_F(Profile, NewFileGets0644LessUmask) {
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        fs::remove(file);
        const mode_t old = ::umask(mask);
        const bool written = profile::writeString(file, "a", "k", "1");
        ::umask(old);
        ASSERT_TRUE(written);
        EXPECT_EQ(permissionsOf(file), 0644u & ~mask);
    }
}

TEST_F(Profile, SymbolicLinkIsWrittenThrough) {
    const fs::path real = dir / "real.ini";
    writeBytes(real, "[a]\r\nk=1\r\n");
    const fs::path link = dir / "link.ini";
    fs::create_symlink("real.ini", link);
    ASSERT_TRUE(profile::writeString(link, "a", "k", "2"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readBytes(real), "[a]\r\nk=2\r\n");
}

#endif

} // namespace
