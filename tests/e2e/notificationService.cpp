// A stand-in for a desktop's notification service: takes the name org.freedesktop.Notifications
// on the session bus and records every Notify and CloseNotification call as one JSON line in the
// file given as its argument (with the time it came, in seconds since the epoch). Prints "ready"
// once the name is its own.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <cstdio>

namespace {

// Answers the calls that reach the notification object's path; a message it does not handle is
// refused with false, so the bus connection can answer it otherwise.
class Service final : public QDBusVirtualObject {
  public:
    explicit Service(QString log) : log_(std::move(log)) {}

    // No introspection data is offered; callers must know the interface already.
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        if (message.interface() != QLatin1String("org.freedesktop.Notifications")) return false;
        const QString member = message.member();
        if (member == QLatin1String("GetCapabilities")) {
            // Offers only the "body" capability.
            return bus.send(message.createReply(QStringList{QStringLiteral("body")}));
        }
        if (member == QLatin1String("GetServerInformation")) {
            // The four strings go in the order the notification specification gives: name, vendor,
            // version and specification version.
            return bus.send(message.createReply(
                QVariantList{QStringLiteral("stand-in"), QStringLiteral("vorlane"),
                             QStringLiteral("1"), QStringLiteral("1.2")}));
        }
        if (member == QLatin1String("CloseNotification")) {
            QJsonObject call = begin(message);
            // A call without exactly one argument is still logged and answered, with id -1.
            call[QStringLiteral("id")] =
                message.arguments().size() == 1 ? message.arguments()[0].toDouble() : -1.0;
            write(call);
            return bus.send(message.createReply());
        }
        if (member != QLatin1String("Notify")) return false;
        // The logged id is lastId_ + 1, taken before the increment, so it equals the id the reply
        // carries; the first Notify gets 1. Each Notify gets a new id, even when replaces_id names
        // an old one.
        record(message, lastId_ + 1);
        return bus.send(message.createReply(QVariant::fromValue(++lastId_)));
    }

  private:
    // Fields every record starts with. The time keeps milliseconds as a fraction, e.g. 1500 ms
    // gives 1.5.
    static QJsonObject begin(const QDBusMessage& message) {
        QJsonObject call;
        call[QStringLiteral("member")] = message.member();
        call[QStringLiteral("time")] =
            static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        call[QStringLiteral("signature")] = message.signature();
        return call;
    }

    void record(const QDBusMessage& message, uint id) {
        const QVariantList a = message.arguments();
        QJsonObject call = begin(message);
        call[QStringLiteral("id")] = static_cast<double>(id); // the id its answer gives
        // Only a call with Notify's eight arguments gets these fields; any other shape is logged
        // with member, time, signature and id alone.
        if (a.size() == 8) {
            call[QStringLiteral("app_name")] = a[0].toString();
            call[QStringLiteral("replaces_id")] = static_cast<double>(a[1].toUInt());
            call[QStringLiteral("app_icon")] = a[2].toString();
            call[QStringLiteral("summary")] = a[3].toString();
            call[QStringLiteral("body")] = a[4].toString();
            call[QStringLiteral("actions")] = QJsonArray::fromStringList(a[5].toStringList());
            call[QStringLiteral("expire_timeout")] = a[7].toInt();
            // The hints arrive as a still-marshalled a{sv} argument, so they are unpacked into a
            // map first.
            const QVariantMap hints = qdbus_cast<QVariantMap>(a[6]);
            QJsonObject h;
            for (auto it = hints.begin(); it != hints.end(); ++it) {
                QJsonObject v;
                v[QStringLiteral("type")] = QString::fromLatin1(it.value().typeName());
                const int type = it.value().metaType().id();
                // Byte, int32 and uint32 hints are written as JSON integers through toInt; every
                // other type goes through QJsonValue::fromVariant.
                const bool number =
                    type == QMetaType::UChar || type == QMetaType::Int || type == QMetaType::UInt;
                v[QStringLiteral("value")] =
                    number ? QJsonValue(it.value().toInt()) : QJsonValue::fromVariant(it.value());
                h[it.key()] = v;
            }
            call[QStringLiteral("hints")] = h;
        }
        write(call);
    }

    // The file is opened in append mode for each record and closed when file goes out of scope. If
    // it cannot be opened, the record is lost without notice.
    void write(const QJsonObject& call) {
        QFile file(log_);
        if (file.open(QIODevice::Append)) {
            file.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
        }
    }

    QString log_;
    uint lastId_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <record file>\n", argv[0]);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    Service service(QString::fromLocal8Bit(argv[1]));
    // The object is registered before the name is taken, so a client that sees the name find the
    // object already in place.
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &service) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "the notification service's name could not be taken\n");
        return 1;
    }
    // Flushed at once, because a test reading the pipe waits for this line before it sends
    // anything.
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
