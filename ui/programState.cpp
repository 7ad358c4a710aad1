/*
 * Defines the program-wide variables and the helpers around the shared selection, which is swapped
 * as a whole immutable string so readers on other threads never see a half-written one.
 */
#include "ui/programState.h"

#include "platform/threads/threads.h"

namespace ui {

workers::SharedSelection ReminderSelection;
workers::InputsChanged reminderInputsChanged;
core::AdvanceList AdvanceList;
bool buildingColumns = false;
core::OneBased<std::string> periodNames;
core::OneBased<std::string> rangeLabelTexts;
core::OneBased<ControlRef> periodButtons;
core::OneBased<ControlRef> advanceBoxes;
core::OneBased<ControlRef> rangeLabels;
ControlRef mainWindow;
std::int32_t reminderRunning = 0;
std::jthread reminderThread;
std::jthread ticker;

std::string currentSelection() {
    const std::shared_ptr<const std::string> s = ReminderSelection.load();
    // Before any store the pointer is null, and that reads as an empty selection.
    return s ? *s : std::string();
}

void replaceSelection(std::string selection) {
    ReminderSelection.store(std::make_shared<const std::string>(std::move(selection)));
    // Raised only after the store, so a thread woken by it loads the new selection.
    reminderInputsChanged.raise();
}

void stopBackgroundThreads() {
    for (std::jthread* t : {&reminderThread, &ticker})
        threads::stopAndJoin(*t);
    reminderRunning = 0;
}

} // namespace ui
