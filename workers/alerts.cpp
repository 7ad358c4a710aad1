/*
 * Builds each alert's text and title once, converted to GBK, and uses them twice: alertNear
 * readies hidden boxes and sound a few seconds ahead of a due second, and deliverAlert starts each
 * checked method at that second. Calling alertNear with no periods drops whatever was readied.
 * deliverAlert checks for a stop request before each step.
 */
#include "workers/alerts.h"

#include "platform/encoding/gbk.h"
#include "platform/files/files.h"
#include "platform/shell/launch.h"
#include "platform/sound/sound.h"
#include "platform/threads/threads.h"
#include "settings/settingsFile.h"

#include <string>
#include <vector>

namespace workers {

namespace {

// k runs from 1, so at(k - 1) maps period 1 to index 0 and throws for a k past the names.
std::string alertText(int k, const AlertInputs& inputs) {
    // Function-local statics are converted once, on first use, even when several workers alert at
    // the same time.
    static const std::string suffix = encoding::toGbk("时辰到啦");
    return inputs.periodNames.at(k - 1) + suffix;
}

const std::string& alertTitle() {
    static const std::string title = encoding::toGbk("到点了");
    return title;
}

} // namespace

void deliverAlert(int k, const AlertInputs& inputs) {
    // The methods as they stand at the alert, all read before the box is handed over: a read
    // after it waits for the GUI thread, which is then busy making the box, and the sound with it.
    const bool box = toolkit::checked(inputs.messageBoxBox);
    const bool beep = toolkit::checked(inputs.beepBox);
    const bool music = toolkit::checked(inputs.musicBox);
    const bool launcher = toolkit::checked(inputs.launcherBox);
    if (box && !threads::stopRequested()) {
        toolkit::openAlertBox(alertText(k, inputs), alertTitle());
    }
    if (beep && !threads::stopRequested()) {
        sound::beep();
    }
    if (music && !threads::stopRequested()) {
        sound::playFile(settings::musicFilePath());
    }
    if (launcher && !threads::stopRequested()) {
        const std::string gamePath = settings::readSetting(settings::Key::GamePath);
        // An empty 游戏路径 starts nothing.
        if (!gamePath.empty() && !threads::stopRequested()) {
            shell::launchDetached(settings::resolveStoredPath(gamePath));
        }
    }
}

void alertNear(std::span<const int> periodsDue, const AlertInputs& inputs) {
    if (periodsDue.empty()) {
        toolkit::readyAlertBoxes({}, alertTitle());
        sound::uncue();
        return;
    }
    const auto wanted = [](toolkit::ControlRef box) {
        // The stop request is read again for each method, so a stop between two methods skips the
        // later ones.
        return !threads::stopRequested() && toolkit::checked(box);
    };
    std::vector<std::string> texts;
    if (wanted(inputs.messageBoxBox)) {
        for (int k : periodsDue) {
            texts.push_back(alertText(k, inputs));
        }
    }
    toolkit::readyAlertBoxes(texts, alertTitle());
    if (wanted(inputs.beepBox)) {
        sound::cueBeep();
    }
    if (wanted(inputs.musicBox)) {
        sound::cueFile(settings::musicFilePath());
    }
}

bool ensureAlarmSoundFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    // Any result but failed counts as the file being there, so an existing file also returns true.
    return files::createNew(file.string(), bytes) != files::CreateResult::failed;
}

} // namespace workers
