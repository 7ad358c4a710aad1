#include "platform/encoding/gbk.h"
#include "platform/toolkit/toolkit.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace toolkit {

namespace {

// The name of the installed menu entry and icon.
constexpr auto applicationId = "org.vorlane.Shichen";

QString fromGbk(std::string_view gbk) {
    return QString::fromStdString(encoding::toUtf8(gbk));
}

void sendNotification(const QString& text, const QString& summary) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(2))); // critical
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(applicationId));
    call << QStringLiteral("Vorlane时辰提醒工具") << 0u << QString::fromLatin1(applicationId)
         << summary << text << QStringList() << hints << -1;
    // Sent without waiting for the answer: a bus without the service answers with an error
    // that nobody waits for, so the alert goes on without delay.
    bus.send(call);
}

} // namespace

void notify(std::string_view textGbk, std::string_view summaryGbk) {
    // The bus connection belongs to the GUI thread, as every other Qt object here.
    postToGui([text = fromGbk(textGbk), summary = fromGbk(summaryGbk)] {
        sendNotification(text, summary);
    });
}

} // namespace toolkit
