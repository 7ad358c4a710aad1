// The group box: a frame and title round the controls it holds.
#include "platform/toolkit/qt/controls.h"

namespace toolkit::detail {

GroupBox::GroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

} // namespace toolkit::detail
