// The check box: clicked by the user only.
#include "platform/toolkit/qt/controls.h"

namespace toolkit::detail {

CheckBox::CheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
    // clicked is emitted for the user's clicks only, never for setChecked.
    connect(this, &QCheckBox::clicked, this, [this] {
        if (events.clicked) events.clicked();
    });
}

} // namespace toolkit::detail
