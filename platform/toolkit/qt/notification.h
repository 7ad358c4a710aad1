// The desktop notification that goes with an alert box. Internal to the toolkit; GUI thread.
#pragma once

#include <QMessageBox>
#include <QString>

namespace toolkit::detail {

// A critical notification with the program's icon and menu entry, through the notification
// service of the session bus, for a user whose screen the box does not reach (a full-screen
// game). It is closed when the box closes (at the end of the process too, when the boxes are
// deleted), and its default action (a click on it on most desktops) brings the box to the
// front. Without a session bus or a service nothing happens.
void notifyWithBox(QMessageBox* box, const QString& text, const QString& summary);

} // namespace toolkit::detail
