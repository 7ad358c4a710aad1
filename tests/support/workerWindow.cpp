/*
 * Builds a test window from a fixed form, then clones the button and advance templates once per
 * period and lays the clones out in one row. It fills the ticker and alert inputs with the
 * window's controls and the GBK period names. reminderInputs takes a window that openWorkerWindow
 * returned and reads the advance-box clones it made.
 */
#include "tests/support/workerWindow.h"

#include "platform/encoding/gbk.h"

namespace testsupport {
namespace {

using toolkit::ControlTemplate;
using toolkit::Kind;

// The button and advance entries are templates for the per-period clones; unlike every other entry
// they do not set visible.
const ControlTemplate controls[] = {
    {.name = "button", .kind = Kind::StyledButton, .left = 8, .top = 80, .width = 30, .height = 30},
    {.name = "advance", .kind = Kind::EditBox, .left = 8, .top = 115, .width = 30, .height = 20},
    {.name = "countdown",
     .kind = Kind::TransparentLabel,
     .left = 8,
     .top = 40,
     .width = 104,
     .height = 36,
     .visible = true,
     .multiLine = true},
    {.name = "clock",
     .kind = Kind::TransparentLabel,
     .left = 420,
     .top = 8,
     .width = 100,
     .height = 20,
     .visible = true},
    {.name = "beep",
     .kind = Kind::CheckBox,
     .left = 8,
     .top = 140,
     .width = 60,
     .height = 20,
     .visible = true,
     .text = "蜂鸣"},
    {.name = "music",
     .kind = Kind::CheckBox,
     .left = 80,
     .top = 140,
     .width = 60,
     .height = 20,
     .visible = true,
     .text = "音乐"},
    {.name = "box",
     .kind = Kind::CheckBox,
     .left = 150,
     .top = 140,
     .width = 60,
     .height = 20,
     .visible = true,
     .text = "提示框"},
    {.name = "launcher",
     .kind = Kind::CheckBox,
     .left = 220,
     .top = 140,
     .width = 90,
     .height = 20,
     .visible = true,
     .text = "启动登录器"},
};

const toolkit::FormTemplate form{
    .name = "workers", .width = 536, .height = 191, .caption = "workers", .controls = controls};

} // namespace

WorkerWindow openWorkerWindow() {
    WorkerWindow w;
    w.window = toolkit::loadWindow(form);
    const toolkit::ControlRef button = toolkit::control(w.window, "button");
    const toolkit::ControlRef advance = toolkit::control(w.window, "advance");
    // Each clone is made from the template, so both templates keep their form position and state.
    for (int k = 0; k < core::periodCount; ++k) {
        const toolkit::ControlRef b = toolkit::clone(button);
        const toolkit::ControlRef a = toolkit::clone(advance);
        // The columns are 43 pixels apart: k=0 gives 8, k=1 gives 51 and k=11 gives 481, so the
        // last 30-wide button ends at 511 inside the 536-wide form.
        toolkit::setLeft(b, 8 + 43 * k);
        toolkit::setLeft(a, 8 + 43 * k);
        toolkit::setVisible(b, true);
        toolkit::setVisible(a, true);
        toolkit::setText(a, "0");
        w.tickers.periodButtons[k] = b;
        w.advanceBoxes[k] = a;
    }
    w.tickers.mainWindow = w.window;
    w.tickers.countdownLabel = toolkit::control(w.window, "countdown");
    w.tickers.clockLabel = toolkit::control(w.window, "clock");
    // Tickers and alerts each hold their own copy of the names, built by a separate call.
    w.tickers.periodNames = gbkPeriodNames();
    w.alerts.beepBox = toolkit::control(w.window, "beep");
    w.alerts.musicBox = toolkit::control(w.window, "music");
    w.alerts.messageBoxBox = toolkit::control(w.window, "box");
    w.alerts.launcherBox = toolkit::control(w.window, "launcher");
    w.alerts.periodNames = gbkPeriodNames();
    return w;
}

workers::ReminderInputs reminderInputs(const WorkerWindow& w,
                                       const workers::SharedSelection* selection) {
    workers::ReminderInputs inputs;
    inputs.selection = selection;
    inputs.periodNames = gbkPeriodNames();
    // The lambda captures a copy of the array of references and takes a 1-based period: k=1 reads
    // advanceBoxes[0], and k outside 1..periodCount makes at() throw std::out_of_range.
    inputs.advanceText = [boxes = w.advanceBoxes](int k) { return toolkit::text(boxes.at(k - 1)); };
    return inputs;
}

} // namespace testsupport
