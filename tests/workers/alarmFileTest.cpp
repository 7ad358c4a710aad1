// The built-in alarm sound written beside the program when it is missing.
#include "workers/alerts.h"

#include "tests/support/testFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using testsupport::readBytes;

namespace {

// Each test gets its own fresh scratch directory, and the alarm file's name is non-ASCII, so the
// path must survive as a wide or UTF-8 name.
class AlarmFile : public ::testing::Test {
  protected:
    // Counts the direct entries of root, so a leftover temporary or extra file shows up as a count
    // above one.
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(root), fs::directory_iterator()));
    }

    testsupport::TempDir scratch;
    const fs::path root = scratch.path();
    const fs::path file = root / "报警.wav";
    // The zero and high bytes make sure a write that stops at a zero byte or changes bytes would
    // not match.
    const std::vector<std::uint8_t> bytes{'R', 'I', 'F', 'F', 0, 1, 2, 0xFF, 0x80};
};

TEST_F(AlarmFile, MissingFileIsWrittenWhole) {
    EXPECT_TRUE(workers::ensureAlarmSoundFile(file, bytes));
    EXPECT_EQ(readBytes(file), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(entries(), 1u); // no temporary file left behind
    EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_read, fs::perms::none);
}

TEST_F(AlarmFile, ExistingNameIsLeftAlone) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& file);
    };
    const Case cases[] = {
        {"another sound", [](const fs::path& f) { std::ofstream(f) << "my own alarm"; }},
        {"an empty file", [](const fs::path& f) { std::ofstream{f}; }},
#ifndef _WIN32
        {"a dangling link", [](const fs::path& f) { fs::create_symlink("nowhere", f); }},
#endif
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears whatever the previous case left, whether a file, link or folder, before making
        // this one.
        fs::remove_all(file);
        c.make(file);
        // symlink_status looks at the link itself, so a dangling link is still seen as a link.
        const auto status = fs::symlink_status(file).type();
        const std::string before =
            fs::is_regular_file(fs::symlink_status(file)) ? readBytes(file) : "";
        EXPECT_TRUE(workers::ensureAlarmSoundFile(file, bytes));
        EXPECT_EQ(fs::symlink_status(file).type(), status);
        if (status == fs::file_type::regular) {
            EXPECT_EQ(readBytes(file), before);
        }
        EXPECT_EQ(entries(), 1u);
    }
}

// The parent folder "missing" does not exist, so the write must fail, return false and leave root
// empty.
TEST_F(AlarmFile, UnwritablePlaceFailsQuietly) {
    EXPECT_FALSE(workers::ensureAlarmSoundFile(root / "missing" / "报警.wav", bytes));
    EXPECT_EQ(entries(), 0u);
}

} // namespace
