#include "workers/alerts.h"

#include "platform/encoding/gbk.h"
#include "platform/files/files.h"
#include "platform/shell/launch.h"
#include "platform/sound/sound.h"
#include "platform/threads/threads.h"
#include "settings/settingsFile.h"

#include <string>

namespace workers {

void deliverAlert(int k, const AlertInputs& inputs) {
    const auto wanted = [](toolkit::ControlRef box) {
        return !threads::stopRequested() && toolkit::checked(box);
    };
    if (wanted(inputs.messageBoxBox)) {
        static const std::string suffix = encoding::toGbk("时辰到啦");
        static const std::string title = encoding::toGbk("到点了");
        const std::string text = inputs.periodNames.at(k - 1) + suffix;
        toolkit::openAlertBox(text, title);
    }
    if (wanted(inputs.beepBox)) {
        sound::beep();
    }
    if (wanted(inputs.musicBox)) {
        sound::playFile(settings::musicFilePath());
    }
    if (wanted(inputs.launcherBox)) {
        const std::string gamePath = settings::readSetting(settings::Key::GamePath);
        if (!gamePath.empty() && !threads::stopRequested()) {
            shell::launchDetached(settings::resolveStoredPath(gamePath));
        }
    }
}

void alertNear(bool near, const AlertInputs& inputs) {
    if (!near) {
        sound::uncue();
        return;
    }
    const auto wanted = [](toolkit::ControlRef box) {
        return !threads::stopRequested() && toolkit::checked(box);
    };
    if (wanted(inputs.beepBox)) {
        sound::cueBeep();
    }
    if (wanted(inputs.musicBox)) {
        sound::cueFile(settings::musicFilePath());
    }
}

bool ensureAlarmSoundFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    return files::createNew(file.string(), bytes) != files::CreateResult::failed;
}

} // namespace workers
