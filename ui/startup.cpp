#include "ui/startup.h"

#include "assets/embedded.h"
#include "core/periodTable.h"
#include "core/program.h"
#include "core/reminderLists.h"
#include "core/textRules.h"
#include "desktop/navigationLink.h"
#include "platform/encoding/gbk.h"
#include "platform/encoding/paths.h"
#include "settings/settingsFile.h"
#include "settings/settingsWriter.h"
#include "ui/commands.h"
#include "ui/forms.h"
#include "ui/helpWindow.h"
#include "ui/programState.h"
#include "workers/alerts.h"
#include "workers/tickers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace ui {

using settings::Key;
using settings::readSetting;

namespace {

void startTickers() {
    workers::TickerInputs inputs;
    inputs.mainWindow = mainWindow;
    inputs.countdownLabel = mainControl(names::countdownLabel);
    inputs.clockLabel = mainControl(names::clockLabel);
    for (int k = 1; k <= core::periodCount; ++k) {
        inputs.periodButtons[k - 1] = periodButtons[k];
        inputs.periodNames[k - 1] = periodNames[k];
    }
    ticker = workers::startTicker(inputs);
}

} // namespace

void onMainWindowCreated(toolkit::ControlRef window) {
    mainWindow = window;
    settings::setSettingsPath(settings::defaultSettingsPath());
    // One read of the file for every key this sequence reads.
    const profile::Failure read = settings::readOnce();
    toolkit::setText(window, encoding::toGbk(core::programTitle));
    if (read == profile::Failure::tooLarge) tellSettingsTooLarge(settings::settingsPath());
    const Position stored{core::textToInt(readSetting(Key::Left)),
                          core::textToInt(readSetting(Key::Top))};
    const Position at = reachablePosition(stored, toolkit::width(window), toolkit::screenAreas());
    toolkit::setLeft(window, at.left);
    toolkit::setTop(window, at.top);

    periodNames = core::OneBased<std::string>();
    rangeLabelTexts = core::OneBased<std::string>();
    for (const core::Period& period : core::PeriodTable) {
        periodNames.push_back(encoding::toGbk(period.name));
        rangeLabelTexts.push_back(std::string(period.rangeLabel));
    }

    if (readSetting(Key::FirstStart).empty()) {
        showHelpWindow();
        settings::writeSetting(Key::FirstStart, "1");
    }

    toolkit::setChecked(mainControl(names::iconBox), settings::isOn(readSetting(Key::DesktopLink)));
    desktop::syncNavigationLink();

    AdvanceList = core::parseAdvances(readSetting(Key::Advances));
    // A hand-edited or emptied list still gives every period an advance.
    core::padAdvances(AdvanceList, core::periodCount);
    replaceSelection(readSetting(Key::Selection));

    toolkit::setChecked(mainControl(names::musicBox), settings::isOn(readSetting(Key::Music)));
    toolkit::setChecked(mainControl(names::beepBox), settings::isOn(readSetting(Key::Beep)));
    toolkit::setChecked(mainControl(names::messageBoxBox),
                        settings::isOn(readSetting(Key::MessageBox)));
    toolkit::setChecked(mainControl(names::launcherBox),
                        settings::isOn(readSetting(Key::Launcher)));

    workers::ensureAlarmSoundFile(settings::alarmFilePath(), assets::alarmWav());
    buildPeriodColumns();
    // The boxes' texts in their normalised form, stored together: one write of the file. Only
    // what was read goes back: from a file that could not be read (held by another program,
    // say) the boxes hold the defaults, which must not land on the user's list later.
    if (read == profile::Failure::none) {
        for (std::size_t k = 1; k <= periodNames.size() && k <= AdvanceList.size(); ++k)
            storeAdvance(k, AdvanceList[k]);
    }
    settings::forgetReadOnce();
    startTickers();
}

void onMainWindowDestroying(toolkit::ControlRef window) {
    // Where the window system keeps the window's place to itself, what could be read here is
    // not where the window stands, and stored it could hide the window at the next start.
    if (toolkit::windowPositionsReported()) {
        settings::writeSetting(Key::Left, core::intToText(toolkit::left(window)));
        settings::writeSetting(Key::Top, core::intToText(toolkit::top(window)));
    }
    // Everything reaches the file before the window is gone: at the end of a Windows session
    // the process may be ended as soon as its windows have answered.
    settings::flushWrites();
}

void tellSettingsTooLarge(const std::filesystem::path& file) {
    const std::string text = "设置文件过大（超过 " +
                             std::to_string(profile::maxFileBytes / (1024 * 1024)) +
                             " MB），无法读取：\n" + encoding::utf8FromPath(file) +
                             "\n\n本次以默认设置启动。该文件保持原样，不会被修改。";
    toolkit::messageBox(encoding::toGbk(text), encoding::toGbk("设置文件过大"), true);
}

void tellUnsaved(const settings::Unsaved& unsaved) {
    std::string reason;
    switch (unsaved.why) {
    case profile::Failure::noSpace:
        reason = "磁盘空间已满。";
        break;
    case profile::Failure::inUse:
        reason = "文件正被其他程序占用。";
        break;
    default:
        reason = "写入时发生系统错误。";
        break;
    }
    const std::string text = "设置未能全部保存，本次运行中的部分更改已经丢失。\n\n文件：" +
                             encoding::utf8FromPath(unsaved.file) + "\n原因：" + reason;
    toolkit::messageBox(encoding::toGbk(text), encoding::toGbk("设置未保存"), true);
}

Position reachablePosition(Position stored, int width, std::span<const toolkit::Area> screens) {
    const auto overlaps = [](int a, int aLength, int b, int bLength) {
        return a < b + bLength && b < a + aLength;
    };
    std::optional<Position> best;
    std::int64_t bestDistance = 0;
    for (const toolkit::Area& s : screens) {
        if (overlaps(stored.left, width, s.left, s.width) &&
            overlaps(stored.top, titleBarHeight, s.top, s.height)) {
            return stored; // the title bar can be reached
        }
        // The whole bar on this screen (its left end when the window is wider than the screen).
        const Position moved{
            std::max(s.left, std::min(stored.left, s.left + s.width - width)),
            std::max(s.top, std::min(stored.top, s.top + s.height - titleBarHeight))};
        const std::int64_t distance = std::abs(std::int64_t{moved.left} - stored.left) +
                                      std::abs(std::int64_t{moved.top} - stored.top);
        if (!best || distance < bestDistance) {
            best = moved;
            bestDistance = distance;
        }
    }
    return best.value_or(stored);
}

void buildPeriodColumns() {
    const toolkit::ControlRef buttonTemplate = mainControl(names::periodButtonTemplate);
    const toolkit::ControlRef boxTemplate = mainControl(names::advanceBoxTemplate);
    const toolkit::ControlRef labelTemplate = mainControl(names::rangeLabelTemplate);
    const int firstLeft = toolkit::left(buttonTemplate);
    const int buttonTop = toolkit::top(buttonTemplate);
    const int boxTop = toolkit::top(boxTemplate);
    const int labelTop = toolkit::top(labelTemplate);
    // A clone is as wide as its template.
    const double step = toolkit::width(buttonTemplate) + 10;
    const std::string selection = currentSelection();
    buildingColumns = true;
    // Each clone is made with its place, text and picture and shown in one call.
    for (std::size_t k = 1; k <= periodNames.size(); ++k) {
        const int left = static_cast<int>(firstLeft + step * static_cast<double>((k - 1) % 12));
        const toolkit::ControlRef button =
            toolkit::clone(buttonTemplate, {.left = left,
                                            .top = buttonTop,
                                            .text = periodNames[k],
                                            .picture = core::isSelected(selection, periodNames[k])
                                                           ? assets::periodSelected()
                                                           : assets::periodUnselected(),
                                            .tag = periodNames[k],
                                            .visible = true});
        if (button.isNull()) continue;
        periodButtons[k] = button;

        // The box's change event puts its text back in the list in normalised form.
        const std::string tag = core::intToText(static_cast<std::int64_t>(k));
        const toolkit::ControlRef box = toolkit::clone(
            boxTemplate,
            {.left = left + 2, .top = boxTop, .text = AdvanceList[k], .tag = tag, .visible = true});
        if (!box.isNull()) advanceBoxes[k] = box;

        const toolkit::ControlRef label = toolkit::clone(
            labelTemplate,
            {.left = left + 5, .top = labelTop, .text = rangeLabelTexts[k], .visible = true});
        if (!label.isNull()) rangeLabels[k] = label;
    }
    buildingColumns = false;
}

} // namespace ui
