// Links under the names the program uses: which ones are followed, and that nothing is read,
// written, made or removed through one that is not. And the lock beside the settings file, whose
// name may hold what no lock of ours is.
#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "tests/support/testFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using testsupport::namesIn;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

class Files : public ::testing::Test {
  protected:
    testsupport::TempDir scratch;
    const fs::path dir = fs::canonical(scratch.path());
    const fs::path file = dir / "test.ini";
    const fs::path lockFile = dir / ".test.ini.lock";
};

TEST_F(Files, WhatIsNoLockOfOursUnderTheLocksNameIsLeftAsItIs) {
    // A file with content under the lock's name, as a hard link to another file would be: the
    // write goes ahead without the lock and leaves the file as it found it.
    const fs::path other = dir / "other";
    writeBytes(other, "somebody else's");
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a file with content", [&] { writeBytes(lockFile, "somebody else's"); }},
        {"a hard link to another file", [&] { fs::create_hard_link(other, lockFile); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(file, "[a]\r\nk=1\r\n");
        c.make();
        EXPECT_TRUE(profile::writeString(file, "a", "k", "2"));
        EXPECT_EQ(readBytes(file), "[a]\r\nk=2\r\n");
        EXPECT_EQ(readBytes(lockFile), "somebody else's");
        EXPECT_EQ(readBytes(other), "somebody else's");
        EXPECT_EQ(namesIn(dir), (std::set<std::string>{"test.ini", ".test.ini.lock", "other"}));
        fs::remove(lockFile);
    }
}

TEST_F(Files, ALeftoverLockFileIsTakenOverAndRemoved) {
    // A writer killed while it held the lock leaves the empty lock file behind.
    writeBytes(lockFile, "");
    writeBytes(file, "[a]\r\nk=1\r\n");
    EXPECT_TRUE(profile::writeString(file, "a", "k", "2"));
    EXPECT_EQ(readBytes(file), "[a]\r\nk=2\r\n");
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"test.ini"});
}

#ifndef _WIN32

TEST_F(Files, AWriterThatKeepsLosingTheLockWaitsForIt) {
    // Others keep the lock, handing it on from file to file under its name as a stream of
    // writers does: however many rounds a waiting writer loses, it never goes ahead without it.
    const auto lockedFileUnderTheName = [&] {
        const fs::path fresh = dir / ".fresh";
        const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::flock(fd, LOCK_EX), 0);
        fs::rename(fresh, lockFile);
        return fd;
    };
    int held = lockedFileUnderTheName();
    std::atomic<bool> released{false}, wentAheadWhileHeld{false};
    std::thread writer([&] {
        files::withLock(lockFile.string(), [&] {
            wentAheadWhileHeld = !released.load();
            return true;
        });
    });
    for (int i = 0; i < 400; ++i) { // far more rounds than a writer could be allowed to count
        const int next = lockedFileUnderTheName();
        ::close(held); // the file no longer named is let go: whoever waited on it loses a round
        held = next;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    released = true;
    ::unlink(lockFile.c_str());
    ::close(held);
    writer.join();
    EXPECT_FALSE(wentAheadWhileHeld.load());
    EXPECT_EQ(namesIn(dir), std::set<std::string>{});
}

// Makes a symbolic link owned by another user, as one planted in a shared folder would be.
void foreignLink(const fs::path& target, const fs::path& link) {
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0) << link;
}

class ForeignLinks : public Files {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to be made";
    }
};

TEST_F(ForeignLinks, OnlyTheUsersOwnLinksAreFollowed) {
    fs::create_directory(dir / "sub");
    writeBytes(dir / "sub" / "f", "x");
    writeBytes(dir / "f", "x");
    const fs::path name = dir / "name";
    const struct {
        const char* what;
        std::function<void()> make;
        std::optional<fs::path> expected;
    } cases[] = {
        {"a file", [&] { writeBytes(name, "x"); }, name},
        {"nothing", [] {}, name},
        {"an own link", [&] { fs::create_symlink("f", name); }, dir / "f"},
        {"an own absolute link", [&] { fs::create_symlink(dir / "sub" / "f", name); },
         dir / "sub" / "f"},
        {"own links in a chain",
         [&] {
             fs::create_symlink("sub/f", dir / "m");
             fs::create_symlink("m", name);
         },
         dir / "sub" / "f"},
        {"an own link to nothing", [&] { fs::create_symlink("missing", name); }, dir / "missing"},
        {"an own link up and down", [&] { fs::create_symlink("sub/../f", name); }, dir / "f"},
        {"an own link through an own folder link",
         [&] {
             fs::create_directory_symlink("sub", dir / "m");
             fs::create_symlink("m/f", name);
         },
         dir / "sub" / "f"},
        {"another user's link", [&] { foreignLink("f", name); }, std::nullopt},
        {"an own link to another user's link",
         [&] {
             foreignLink("f", dir / "m");
             fs::create_symlink("m", name);
         },
         std::nullopt},
        {"an own link through another user's folder link",
         [&] {
             foreignLink("sub", dir / "m");
             fs::create_symlink("m/f", name);
         },
         std::nullopt},
        {"links that go round",
         [&] {
             fs::create_symlink("name", dir / "m");
             fs::create_symlink("m", name);
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const std::optional<std::string> target = files::trustedTarget(name.string());
        ASSERT_EQ(target.has_value(), c.expected.has_value()) << target.value_or("nothing");
        if (target) {
            EXPECT_EQ(*target, c.expected->string());
        }
        fs::remove(name);
        fs::remove(dir / "m");
    }
}

TEST_F(ForeignLinks, ThePlantedSettingsFileIsNeitherReadNorWrittenThrough) {
    // Another user's link in a shared run folder to a file of root's (/etc/passwd, say): it is
    // not read (it could set the game's path, which the launcher starts) and nothing is
    // written through it, nor beside its target.
    testsupport::TempDir elsewhere;
    const fs::path victim = fs::canonical(elsewhere.path()) / "passwd";
    const std::string content = "[设置]\r\n游戏路径=/bin/evil\r\nroot:x:0:0::/root:/bin/sh\n";
    writeBytes(victim, content);
    foreignLink(victim, file);

    std::string read;
    EXPECT_EQ(files::readRegular(file.string(), read, files::Links::follow),
              files::ReadStatus::notRegular);
    EXPECT_EQ(read, "");
    EXPECT_EQ(profile::readString(file, "设置", "游戏路径", "none"), "none");
    EXPECT_FALSE(profile::writeString(file, "设置", "左边", "5"));

    EXPECT_EQ(readBytes(victim), content);
    EXPECT_EQ(namesIn(victim.parent_path()), std::set<std::string>{"passwd"});
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"test.ini"});
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(fs::read_symlink(file), victim);
}

TEST_F(ForeignLinks, ALinkUnderTheLocksNameIsNeitherFollowedNorRemoved) {
    // To a file, or to nothing (where following it would make a file).
    testsupport::TempDir elsewhere;
    const fs::path victim = fs::canonical(elsewhere.path()) / "victim";
    for (const bool victimExists : {true, false}) {
        SCOPED_TRACE(victimExists ? "to a file" : "to nothing");
        if (victimExists) writeBytes(victim, "");
        writeBytes(file, "[a]\r\nk=1\r\n");
        foreignLink(victim, lockFile);
        EXPECT_TRUE(profile::writeString(file, "a", "k", "2"));
        EXPECT_EQ(readBytes(file), "[a]\r\nk=2\r\n");
        EXPECT_TRUE(fs::is_symlink(lockFile));
        EXPECT_EQ(fs::exists(victim), victimExists);
        if (victimExists) {
            EXPECT_EQ(readBytes(victim), "");
        }
        EXPECT_EQ(namesIn(dir), (std::set<std::string>{"test.ini", ".test.ini.lock"}));
        fs::remove(lockFile);
        fs::remove(victim);
    }
}

TEST_F(ForeignLinks, ALinkNamedLikeATemporaryIsNotRemoved) {
    testsupport::TempDir elsewhere;
    const fs::path victim = fs::canonical(elsewhere.path()) / "victim";
    writeBytes(victim, "kept");
    const fs::path planted = dir / ".test.ini.tmp-1-0-1";
    foreignLink(victim, planted);
    fs::create_directory(dir / ".test.ini.tmp-2-0-2");
    EXPECT_TRUE(profile::writeString(file, "a", "k", "1"));
    EXPECT_TRUE(fs::is_symlink(planted));
    EXPECT_EQ(readBytes(victim), "kept");
    EXPECT_EQ(namesIn(dir),
              (std::set<std::string>{"test.ini", ".test.ini.tmp-1-0-1", ".test.ini.tmp-2-0-2"}));
}

#endif

} // namespace
