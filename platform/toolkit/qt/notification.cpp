// The desktop notification that comes with an alert box: sent when the box opens, closed on the
// notification server when the box closes, and a click on it brings the box to the front.
#include "platform/toolkit/qt/notification.h"

#include "platform/toolkit/qt/native.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <map>

namespace toolkit::detail {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString& interface = service;

QDBusMessage methodCall(const QString& method) {
    return QDBusMessage::createMethodCall(service, path, interface, method);
}

// The notifications the server has given an id, with their boxes. GUI thread only, as the bus
// connection and the boxes.
class Notifications final : public QObject {
    Q_OBJECT

  public:
    void send(QMessageBox* box, const QString& text, const QString& summary) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return;
        listen(bus);
        const QString id = fromUtf8(program().id);
        QVariantMap hints;
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(2))); // critical
        hints.insert(QStringLiteral("desktop-entry"), id);
        QDBusMessage call = methodCall(QStringLiteral("Notify"));
        // The default action is what a click on the notification does on most desktops.
        call << fromUtf8(program().title) << 0u << id << summary << text
             << QStringList{QStringLiteral("default"), QStringLiteral("显示")} << hints << -1;
        // The answer, the notification's id, comes later; the alert does not wait for it. Without
        // a service the answer is an error, and nothing more happens.
        auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        QObject::connect(answer, &QDBusPendingCallWatcher::finished, this,
                         [this, box = QPointer<QMessageBox>(box)](QDBusPendingCallWatcher* w) {
                             w->deleteLater();
                             const QDBusPendingReply<uint> reply = *w;
                             if (!reply.isError()) tie(reply.value(), box);
                         });
    }

  private Q_SLOTS:
    void onActionInvoked(uint id, const QString& action) {
        const auto it = open_.find(id);
        if (it == open_.end() || !it->second || action != QLatin1String("default")) return;
        QMessageBox* box = it->second;
        box->showNormal();
        box->raise();
        box->activateWindow();
    }

    // Dismissed by the user or expired: its box stays, and has nothing to close any more.
    void onClosed(uint id, uint) { open_.erase(id); }

  private:
    // Once for each application (the tests make several one after the other).
    void listen(QDBusConnection& bus) {
        if (listeningFor_ == QCoreApplication::instance()) return;
        listeningFor_ = QCoreApplication::instance();
        bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString)));
        bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                    SLOT(onClosed(uint, uint)));
    }

    void tie(uint id, const QPointer<QMessageBox>& box) {
        if (!box) {
            closeOnServer(id); // the box was closed before the id came
            return;
        }
        open_[id] = box;
        QObject::connect(box, &QObject::destroyed, this, [this, id] {
            if (open_.erase(id) > 0) closeOnServer(id);
        });
    }

    static void closeOnServer(uint id) {
        QDBusMessage call = methodCall(QStringLiteral("CloseNotification"));
        call << id;
        QDBusConnection::sessionBus().send(call);
    }

    std::map<uint, QPointer<QMessageBox>> open_;
    const QCoreApplication* listeningFor_ = nullptr;
};

Notifications& notifications() {
    static auto* const all = new Notifications; // lives as long as the bus connection
    return *all;
}

} // namespace

void notifyWithBox(QMessageBox* box, const QString& text, const QString& summary) {
    notifications().send(box, text, summary);
}

} // namespace toolkit::detail

#include "notification.moc"
