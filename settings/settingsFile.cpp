#include "settings/settingsFile.h"

#include "platform/encoding/gbk.h"
#include "platform/encoding/paths.h"
#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "platform/shell/folders.h"
#include "platform/shell/process.h"
#include "settings/settingsWriter.h"

#include "core/program.h"

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>

namespace settings {
namespace {

struct KeyEntry {
    Key key;
    std::string_view name; // UTF-8
    Kind kind;
    // UTF-8. A path's default is relative, so it names a file in the run directory: the run
    // directory itself is a file-system path that GBK may not be able to spell.
    std::string_view fallback;
};

constexpr std::string_view sectionName = "设置";

constexpr std::array<KeyEntry, 12> keyTable{{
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
    {Key::MusicPath, "音乐路径", Kind::Path, "报警.wav"},
    {Key::GamePath, "游戏路径", Kind::Path, ""},
}};

constexpr std::size_t index(Key key) {
    return static_cast<std::size_t>(key);
}

constexpr bool tableFollowsEnum() {
    for (std::size_t i = 0; i < keyTable.size(); ++i) {
        if (index(keyTable[i].key) != i) return false;
    }
    return true;
}
static_assert(tableFollowsEnum(), "keyTable must list the keys in the order of enum Key");

const KeyEntry& entry(Key key) {
    return keyTable.at(index(key));
}

// The table's texts as the file holds them, made once.
struct GbkTable {
    std::string section;
    std::array<std::string, keyTable.size()> names;
    std::array<std::string, keyTable.size()> defaults;
};

const GbkTable& gbkTable() {
    static const GbkTable table = [] {
        GbkTable t;
        t.section = encoding::toGbk(sectionName);
        for (std::size_t i = 0; i < keyTable.size(); ++i) {
            const KeyEntry& e = keyTable[i];
            t.names[i] = encoding::toGbk(e.name);
            t.defaults[i] = encoding::toGbk(e.fallback);
        }
        return t;
    }();
    return table;
}

std::filesystem::path& storedSettingsPath() {
    static std::filesystem::path path;
    return path;
}

// The one read of the creation sequence, kept up to date with the changes made since.
struct HeldRead {
    std::mutex m;
    bool held = false;
    std::array<std::optional<std::string>, keyTable.size()> values;
};

HeldRead& heldRead() {
    static HeldRead held;
    return held;
}

// A value as a read of the file gives it.
std::string asRead(std::string value) {
    if (value.size() > profile::maxValueBytes) value.resize(profile::maxValueBytes);
    return value;
}

// What a read will give once the changes are written: each applied in turn to the value read
// (the key's default when missing).
std::optional<std::string> withChanges(std::optional<std::string> value,
                                       const std::vector<Change>& changes, Key key) {
    if (changes.empty()) return value;
    std::string changed = value.value_or(gbkTable().defaults[index(key)]);
    for (const Change& change : changes)
        changed = asRead(change(changed));
    return changed;
}

void queue(Key key, std::string subject, Change change) {
    if (settingsPath().empty()) return;
    const GbkTable& t = gbkTable();
    {
        HeldRead& held = heldRead();
        std::lock_guard lock(held.m);
        if (held.held) {
            std::optional<std::string>& v = held.values[index(key)];
            v = asRead(change(v ? *v : t.defaults[index(key)]));
        }
    }
    std::vector<PendingChange> changes;
    changes.push_back(
        {settingsPath(), t.section, key, std::move(subject),
         profile::Edit{t.names[index(key)], t.defaults[index(key)], std::move(change)}});
    queueChanges(std::move(changes));
}

} // namespace

Kind kindOf(Key key) {
    return entry(key).kind;
}

std::filesystem::path userRunDirectory() {
    const std::filesystem::path config = shell::configHome();
    return config.empty() ? std::filesystem::path{} : config / "vorlane-shichen";
}

std::filesystem::path chooseRunDirectory(const std::filesystem::path& executableFolder,
                                         const std::filesystem::path& userFolder) {
    // A copy that was installed keeps its files with its user even where it could write beside
    // itself (root, a prefix in the home folder): that folder is the package's, and removing the
    // program would take the settings with it or leave them among its files.
    const bool installed = shell::isInstalledFolder(executableFolder, core::programId);
    if (executableFolder.empty() ||
        (!installed && files::mayCreateIn(encoding::utf8FromPath(executableFolder)))) {
        return executableFolder;
    }
    // An installed copy: the settings go where its user keeps them. Where that folder cannot be
    // made either, the program runs on beside its executable and keeps nothing.
    if (!userFolder.empty() && files::makeFolders(encoding::utf8FromPath(userFolder)))
        return userFolder;
    return executableFolder;
}

static std::filesystem::path& runDirectoryVariable() {
    static std::filesystem::path dir =
        chooseRunDirectory(shell::executablePath().parent_path(), userRunDirectory());
    return dir;
}

std::filesystem::path runDirectory() {
    return runDirectoryVariable();
}

void setRunDirectory(std::filesystem::path dir) {
    runDirectoryVariable() = std::move(dir);
}

void enterRunDirectory() {
    if (!runDirectory().empty()) shell::setCurrentDirectory(runDirectory());
}

std::filesystem::path defaultSettingsPath() {
    return runDirectory() / encoding::pathFromUtf8("Vorlane时辰提醒.ini");
}

void setSettingsPath(std::filesystem::path path) {
    storedSettingsPath() = std::move(path);
    dropChangesNotFor(storedSettingsPath());
}

const std::filesystem::path& settingsPath() {
    return storedSettingsPath();
}

std::string readSetting(Key key) {
    return readSetting(key, gbkTable().defaults[index(key)]);
}

std::string readSetting(Key key, std::string_view fallbackGbk) {
    if (settingsPath().empty()) return std::string(fallbackGbk);
    const GbkTable& t = gbkTable();
    {
        HeldRead& held = heldRead();
        std::lock_guard lock(held.m);
        if (held.held) return held.values[index(key)].value_or(std::string(fallbackGbk));
    }
    // Taken before the file is read: a change written meanwhile is then both in the file and
    // here, and applying it twice gives what applying it once gives.
    const std::vector<Change> pending = pendingChanges(settingsPath(), key);
    const std::string& name = t.names[index(key)];
    const profile::Values read =
        profile::readValues(settingsPath(), t.section, std::span(&name, 1));
    return withChanges(read.values[0], pending, key).value_or(std::string(fallbackGbk));
}

void writeSetting(Key key, std::string_view valueGbk) {
    queue(key, {}, [value = std::string(valueGbk)](std::string_view) { return value; });
}

void changeSetting(Key key, std::string subject, Change change) {
    queue(key, std::move(subject), std::move(change));
}

profile::Failure readOnce() {
    HeldRead& held = heldRead();
    std::lock_guard lock(held.m);
    held.held = false;
    held.values = {};
    if (settingsPath().empty()) return profile::Failure::none;
    const GbkTable& t = gbkTable();
    std::array<std::vector<Change>, keyTable.size()> pendingByKey;
    for (std::size_t i = 0; i < keyTable.size(); ++i)
        pendingByKey[i] = pendingChanges(settingsPath(), keyTable[i].key);
    const profile::Values read = profile::readValues(settingsPath(), t.section, t.names);
    for (std::size_t i = 0; i < keyTable.size(); ++i)
        held.values[i] = withChanges(read.values[i], pendingByKey[i], keyTable[i].key);
    held.held = true;
    return read.failure;
}

void forgetReadOnce() {
    HeldRead& held = heldRead();
    std::lock_guard lock(held.m);
    held.held = false;
    held.values = {};
}

bool isOn(std::string_view value) {
    return value == "1";
}

std::filesystem::path resolveStoredPath(std::string_view gbkPath) {
    if (gbkPath.empty()) return {};
    const std::filesystem::path path = encoding::pathFromUtf8(encoding::toUtf8(gbkPath));
    return path.is_relative() ? runDirectory() / path : path;
}

std::filesystem::path alarmFilePath() {
    return runDirectory() / encoding::pathFromUtf8(entry(Key::MusicPath).fallback);
}

std::filesystem::path musicFilePath() {
    return resolveStoredPath(readSetting(Key::MusicPath));
}

} // namespace settings
