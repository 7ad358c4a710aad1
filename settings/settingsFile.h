// The settings store: the twelve keys of section 设置 in the settings file beside the program.
// Nothing is held in memory but the changes on their way: every read goes to the file, and every
// change is applied to what the file holds when it is written (settingsWriter.h). Values are GBK
// texts; file-system paths are UTF-8.
#pragma once

#include "platform/profile/profile.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace settings {

enum class Key {
    Left,        // 左边
    Top,         // 顶边
    FirstStart,  // 第一次启动
    DesktopLink, // 桌面导航
    Advances,    // 提醒时间段设置
    Selection,   // 提醒时辰列表
    Music,       // 音乐
    Beep,        // 蜂鸣
    MessageBox,  // 提示框
    Launcher,    // 启动登录器
    MusicPath,   // 音乐路径
    GamePath,    // 游戏路径
};

// What a key's text holds. A marker is empty until its event has happened; a flag is on exactly
// when it is "1"; a list has every item followed by "*".
enum class Kind { Integer, Marker, Flag, List, Path };

Kind kindOf(Key key);

// Where the program keeps its files, computed once: the folder of the running executable when
// new files can be made there and it was not installed (a portable copy), else the user's
// folder userRunDirectory(), made on first use (an installed copy: see
// shell::isInstalledFolder). Empty when the executable cannot be found.
std::filesystem::path runDirectory();

// $XDG_CONFIG_HOME/vorlane-shichen (~/.config/vorlane-shichen by default); empty when the home
// folder is unknown.
std::filesystem::path userRunDirectory();

// The choice runDirectory() makes, for a given executable folder and user folder.
std::filesystem::path chooseRunDirectory(const std::filesystem::path& executableFolder,
                                         const std::filesystem::path& userFolder);

// Puts the program's files in another directory: for tests and tools that run the program's
// parts from outside its own folder. Call it before anything is read or written.
void setRunDirectory(std::filesystem::path dir);

// Makes the run directory the current one, so that relative paths are taken from there.
void enterRunDirectory();

// runDirectory() / "Vorlane时辰提醒.ini".
std::filesystem::path defaultSettingsPath();

// The program-wide settings file. Set once at start, before any second thread exists; while it
// is empty nothing is read or written. Changes still queued for another file are given up.
void setSettingsPath(std::filesystem::path path);
const std::filesystem::path& settingsPath();

// The stored value (GBK), or the key's default when the file, the section or the key is
// missing, with the changes not yet written applied to it: a read sees every change made
// before it. A present key with an empty value gives the empty text. The default of 音乐路径 is
// "报警.wav", the alarm file in the run directory once resolved (resolveStoredPath).
std::string readSetting(Key key);
std::string readSetting(Key key, std::string_view fallbackGbk);

// A change of one key's value: the new value (GBK) made from the value the file holds when it
// is written (as readSetting gives it, the key's default when missing). It sets a state rather
// than flipping one, so that applying it twice gives what applying it once gives, and it may be
// called on any thread, more than once.
using Change = std::function<std::string(std::string_view value)>;

// Stores the value (GBK): queued for the writer, or written at once while none runs. A write
// that fails stays queued and is tried again; nothing is reported here.
void writeSetting(Key key, std::string_view valueGbk);

// Queues a change of one part of the key's value, subject (say, one period's name): applied to
// the value the file holds when it is written, so that what another program or a hand edit put
// into the rest of the value stays. A newer change of the same subject replaces one still
// queued.
void changeSetting(Key key, std::string subject, Change change);

// Reads the whole settings file once for the creation sequence, which reads most keys: until
// forgetReadOnce(), readSetting answers from this read and the changes made since, without going
// to the file again. Returns why the file could not be read (none also when there is none).
profile::Failure readOnce();
void forgetReadOnce();

// A flag is on exactly when its text is "1".
bool isOn(std::string_view value);

// A path read from the settings (GBK) as a file-system path; a relative one is taken from the
// run directory. The empty text gives the empty path.
std::filesystem::path resolveStoredPath(std::string_view gbkPath);

// The built-in alarm sound's place: runDirectory() / "报警.wav".
std::filesystem::path alarmFilePath();

// The sound file of the music alert: 音乐路径 resolved, which without the key is
// alarmFilePath().
std::filesystem::path musicFilePath();

} // namespace settings
