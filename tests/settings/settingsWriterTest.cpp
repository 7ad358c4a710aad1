// The settings writer: changes land in the file in the order made, once each, off the thread
// that makes them; what cannot be written stays queued, is tried again and is told at close.
#include "settings/settingsWriter.h"

#include "core/reminderLists.h"
#include "platform/encoding/gbk.h"
#include "platform/encoding/paths.h"
#include "platform/profile/profile.h"
#include "tests/support/heldLock.h"
#include "tests/support/testFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#undef MessageBox // the name of a setting here
#else
#include <csignal>
#include <sys/resource.h>
#endif

namespace fs = std::filesystem;
using encoding::toGbk;
using settings::Key;
using testsupport::HeldLock;
using testsupport::readBytes;
using testsupport::writeBytes;
using namespace std::chrono_literals;

namespace {

// Polls until the condition holds. The bound only ends a test that would otherwise hang.
bool eventually(const std::function<bool()>& condition) {
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class SettingsWriter : public ::testing::Test {
  protected:
    void SetUp() override {
        settings::setSettingsPath(file);
        // A failed write is tried again soon, and a held lock given up soon: the tests wait for
        // what the writer does, never for these times to pass.
        settings::setWriterTimings(20ms, 50ms);
    }
    void TearDown() override {
        settings::stopWriter();
        settings::setSettingsPath({});
        settings::setWriterTimings(settings::defaultRetryInterval, settings::defaultLockPatience);
        makeWritable();
    }

    // A key's value in the file as it stands (UTF-8 name), read past the store.
    std::string stored(const char* name) {
        return profile::readString(file, toGbk("设置"), toGbk(name), "(none)");
    }

    void makeReadOnly() { fs::permissions(file, fs::perms::owner_read | fs::perms::group_read); }
    void makeWritable() {
        std::error_code ec;
        if (fs::exists(file, ec))
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);
    }

    testsupport::TempDir scratch;
    const fs::path file = scratch.path() / encoding::pathFromUtf8("Vorlane时辰提醒.ini");
};

// Each change appends its own number: a change lost, doubled or moved shows in the value.
settings::Change appendNumber(int i) {
    return [i](std::string_view value) { return std::string(value) + "," + std::to_string(i); };
}

TEST_F(SettingsWriter, ChangesLandInOrderOnceEach) {
    settings::startWriter();
    // A reader beside the writer, as the reminder thread reads the paths at an alert.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done)
            (void)settings::readSetting(Key::GamePath);
    });
    std::string expected;
    for (int i = 1; i <= 300; ++i) {
        settings::changeSetting(Key::GamePath, std::to_string(i), appendNumber(i));
        expected += "," + std::to_string(i);
    }
    settings::flushWrites();
    done = true;
    reader.join();
    EXPECT_EQ(stored("游戏路径"), expected);
    EXPECT_EQ(settings::readSetting(Key::GamePath), expected);
    EXPECT_FALSE(settings::stopWriter());
}

TEST_F(SettingsWriter, EachChangeAppliesToWhatTheFileHoldsThen) {
    settings::startWriter();
    const auto select = [](const char* name, bool on) {
        const std::string period = toGbk(name);
        settings::changeSetting(Key::Selection, period, [period, on](std::string_view value) {
            return core::withSelection(value, period, on);
        });
    };
    select("巳", true);
    settings::flushWrites();
    // Edited by hand while the program runs: a period and a key of the user's own.
    writeBytes(file, toGbk("[设置]\r\n提醒时辰列表=巳*卯*\r\n我的键=留着\r\n"));
    select("午", true);
    select("巳", false);
    settings::flushWrites();
    EXPECT_EQ(readBytes(file), toGbk("[设置]\r\n提醒时辰列表=卯*午*\r\n我的键=留着\r\n"));
}

TEST_F(SettingsWriter, AReadSeesEveryChangeMadeBeforeIt) {
    writeBytes(file, toGbk("[设置]\r\n左边=1\r\n"));
    settings::startWriter();
    HeldLock lock(file);
    ASSERT_TRUE(lock.held());
    settings::writeSetting(Key::Left, "5");
    settings::changeSetting(Key::Selection, "x",
                            [](std::string_view v) { return std::string(v) + toGbk("午*"); });
    EXPECT_EQ(settings::readSetting(Key::Left), "5");
    EXPECT_EQ(settings::readSetting(Key::Selection), toGbk("午*"));
    EXPECT_EQ(readBytes(file), toGbk("[设置]\r\n左边=1\r\n")); // not yet in the file
    lock.release();
    EXPECT_TRUE(eventually(
        [&] { return stored("左边") == "5" && stored("提醒时辰列表") == toGbk("午*"); }));
}

TEST_F(SettingsWriter, AChangeThatCannotBeWrittenStaysQueuedUntilItLands) {
    struct Cause {
        const char* what;
        std::function<void()> begin, end;
    };
    std::optional<HeldLock> lock;
    const Cause causes[] = {
        {"a read-only moment", [&] { makeReadOnly(); }, [&] { makeWritable(); }},
        {"the lock held by another writer", [&] { lock.emplace(file); }, [&] { lock.reset(); }},
    };
    settings::startWriter();
    int n = 0;
    for (const Cause& cause : causes) {
        SCOPED_TRACE(cause.what);
        writeBytes(file, toGbk("[设置]\r\n左边=0\r\n"));
        cause.begin();
        settings::writeSetting(Key::Left, std::to_string(++n));
        settings::flushWrites(); // tried, and failed
        EXPECT_EQ(readBytes(file), toGbk("[设置]\r\n左边=0\r\n"));
        cause.end();
        // Tried again without any further change, and out of the queue once it landed. The next
        // round rewrites the file only then: on Windows the move that put the new content in
        // place holds the file for a moment after it shows, and a rewrite then is refused.
        EXPECT_TRUE(eventually([&] {
            return stored("左边") == std::to_string(n) &&
                   settings::pendingChanges(file, Key::Left).empty();
        }));
    }

    // Tried again at the next change, long before its time to be tried again.
    settings::setWriterTimings(std::chrono::hours(1), 50ms);
    makeReadOnly();
    settings::writeSetting(Key::Left, "8");
    settings::flushWrites();
    makeWritable();
    settings::writeSetting(Key::Top, "9");
    settings::flushWrites();
    EXPECT_EQ(readBytes(file), toGbk("[设置]\r\n左边=8\r\n顶边=9\r\n"));
}

TEST_F(SettingsWriter, ANewerChangeOfTheSameSubjectReplacesAQueuedOne) {
    settings::startWriter();
    HeldLock lock(file);
    const auto select = [](const char* name, bool on) {
        const std::string period = toGbk(name);
        settings::changeSetting(Key::Selection, period, [period, on](std::string_view value) {
            return core::withSelection(value, period, on);
        });
    };
    select("巳", true);
    select("午", true);
    select("巳", false);
    select("巳", true);
    EXPECT_EQ(settings::pendingChanges(file, Key::Selection).size(), 2u);
    settings::writeSetting(Key::Selection, toGbk("子*"));
    EXPECT_EQ(settings::pendingChanges(file, Key::Selection).size(), 1u);
    EXPECT_EQ(settings::readSetting(Key::Selection), toGbk("子*"));
    lock.release();
    settings::flushWrites();
    EXPECT_EQ(stored("提醒时辰列表"), toGbk("子*"));
}

TEST_F(SettingsWriter, ClosingWritesWhatIsQueuedAndTellsWhatCannotBe) {
    std::optional<HeldLock> lock;
    const struct {
        const char* what;
        std::function<void()> cause;
        std::optional<profile::Failure> told; // none: nothing to tell
        bool lands;
    } cases[] = {
        {"nothing in the way", [] {}, std::nullopt, true},
        {"the lock held by another writer", [&] { lock.emplace(file); }, profile::Failure::inUse,
         false},
        // A place that keeps nothing by design: its user is not told at every close.
        {"a read-only file", [&] { makeReadOnly(); }, std::nullopt, false},
        {"a file too large to read", [&] { fs::resize_file(file, profile::maxFileBytes + 1); },
         std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(file, toGbk("[设置]\r\n左边=0\r\n"));
        const std::uintmax_t size = fs::file_size(file);
        settings::startWriter();
        c.cause();
        settings::writeSetting(Key::Left, "3");
        const std::optional<settings::Unsaved> unsaved = settings::stopWriter();
        EXPECT_EQ(unsaved.has_value(), c.told.has_value());
        if (unsaved && c.told) {
            EXPECT_EQ(unsaved->why, *c.told);
            EXPECT_EQ(unsaved->file, file);
        }
        if (c.lands) {
            EXPECT_EQ(stored("左边"), "3");
        } else if (c.what != std::string("a file too large to read")) {
            EXPECT_EQ(readBytes(file), toGbk("[设置]\r\n左边=0\r\n"));
        } else {
            EXPECT_NE(fs::file_size(file), size);
            EXPECT_EQ(fs::file_size(file), profile::maxFileBytes + 1);
        }
        lock.reset();
        makeWritable();
        settings::setSettingsPath({}); // what is still queued goes with the file
        settings::setSettingsPath(file);
    }
}

#ifndef _WIN32
TEST_F(SettingsWriter, ADiskThatIsFullIsToldAtClose) {
    writeBytes(file, toGbk("[设置]\r\n左边=0\r\n"));
    settings::startWriter();
    // No file may grow beyond 8 bytes, as on a full disk: every write fails half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    settings::writeSetting(Key::Left, "3");
    const std::optional<settings::Unsaved> unsaved = settings::stopWriter();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    ASSERT_TRUE(unsaved.has_value());
    EXPECT_EQ(unsaved->why, profile::Failure::noSpace);
    EXPECT_EQ(readBytes(file), toGbk("[设置]\r\n左边=0\r\n"));
}
#endif

TEST_F(SettingsWriter, OneReadAnswersTheCreationSequence) {
    writeBytes(file, toGbk("[设置]\r\n左边=4\r\n提醒时辰列表=巳*\r\n"));
    EXPECT_EQ(settings::readOnce(), profile::Failure::none);
    writeBytes(file, toGbk("[设置]\r\n左边=9\r\n"));
    EXPECT_EQ(settings::readSetting(Key::Left), "4"); // from the one read
    EXPECT_EQ(settings::readSetting(Key::Beep), "1");
    EXPECT_EQ(settings::readSetting(Key::Top, "x"), "x");
    settings::writeSetting(Key::Top, "6"); // written at once: no writer runs
    EXPECT_EQ(settings::readSetting(Key::Top), "6");
    settings::forgetReadOnce();
    EXPECT_EQ(settings::readSetting(Key::Left), "9");
    EXPECT_EQ(settings::readSetting(Key::Top), "6");

    fs::resize_file(file, profile::maxFileBytes + 1);
    EXPECT_EQ(settings::readOnce(), profile::Failure::tooLarge);
    EXPECT_EQ(settings::readSetting(Key::Left), "0"); // the default
    settings::forgetReadOnce();
}

} // namespace
