#include "app/programEntry.h"

#include "core/periodTable.h"
#include "platform/instance/instance.h"
#include "platform/sound/sound.h"
#include "platform/toolkit/toolkit.h"
#include "settings/settingsFile.h"
#include "settings/settingsWriter.h"
#include "ui/forms.h"
#include "ui/programState.h"
#include "ui/startup.h"

#include <optional>

namespace app {

void allocateProgramState() {
    ui::AdvanceList = core::AdvanceList(core::periodCount);
    ui::periodNames = core::OneBased<std::string>(core::periodCount);
    ui::rangeLabelTexts = core::OneBased<std::string>(core::periodCount);
    ui::periodButtons = core::OneBased<toolkit::ControlRef>(core::periodCount);
    ui::advanceBoxes = core::OneBased<toolkit::ControlRef>(core::periodCount);
    ui::rangeLabels = core::OneBased<toolkit::ControlRef>(core::periodCount);
}

void releaseProgramState() {
    ui::replaceSelection({});
    ui::AdvanceList.clear();
    ui::periodNames.clear();
    ui::rangeLabelTexts.clear();
    ui::periodButtons.clear();
    ui::advanceBoxes.clear();
    ui::rangeLabels.clear();
    ui::mainWindow = {};
}

int programEntry() {
    allocateProgramState();
    toolkit::atExit(releaseProgramState);
    // The toolkit made the executable's folder the current one; an installed copy keeps its
    // files in the user's folder, and relative paths from the settings are taken from there.
    settings::enterRunDirectory();
    // One copy per run folder: two would write the settings over each other from their own
    // stale copies and announce every reminder twice. A second start hands over to the running
    // copy, before it has read or shown anything, and ends.
    if (!instance::claim(settings::runDirectory(), [] {
            toolkit::postToGui([] { toolkit::bringToFront(ui::mainWindow); });
        })) {
        return 0;
    }
    settings::startWriter();
    toolkit::loadWindow(ui::mainForm);
    toolkit::messageLoop();
    // The windows are gone; the background threads are stopped and joined before anything
    // they read is released.
    toolkit::beginShutdown();
    ui::stopBackgroundThreads();
    sound::shutdown();
    // Whatever is still queued gets its last try; then a start runs by itself, reading what
    // this one wrote last. What still cannot be written is told once.
    const std::optional<settings::Unsaved> unsaved = settings::stopWriter();
    instance::release();
    if (unsaved) ui::tellUnsaved(*unsaved);
    return 0;
}

} // namespace app
