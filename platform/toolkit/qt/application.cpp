// The application: its start and end, the message loop, the hand-over of work from workers to
// the GUI thread, and the system's request to end.
#include "platform/toolkit/handOver.h"
#include "platform/toolkit/qt/native.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>
#include <QTranslator>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace toolkit {

using namespace detail;

namespace {

// Every text of the program is Chinese, so Qt's own texts (the OK button, an edit box's menu)
// are too, whatever the user's locale.
void loadChineseTranslations(QApplication& app) {
    static QTranslator translator;
    if (translator.load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        app.installTranslator(&translator);
    }
}

} // namespace

namespace detail {

namespace {
Program programInRun;
} // namespace

const Program& program() {
    return programInRun;
}

void applyLook(QApplication& app) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = app.style()->standardPalette();
    const QColor face(0xF0, 0xF0, 0xF0); // the classic button-face colour
    palette.setColor(QPalette::Window, face);
    palette.setColor(QPalette::Button, face);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    app.setPalette(palette);
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("sans-serif")});
    font.setPixelSize(12);
    app.setFont(font);
}

// ---- the hand-over from workers to the GUI thread -------------------------------------------

// Qt carries only a bare wake-up event to this object of the GUI thread; the works wait in the
// shared hand-over queue.
class WakeReceiver final : public QObject {
  protected:
    // Our wake-up events, the only ones of a user type this object gets, end up here; the
    // event itself is not looked at, since its memory was handed over by Qt.
    void customEvent(QEvent*) override { handover::runQueued(); }
};

// Opens the hand-over for the current application, once; on the GUI thread, by run() or by the
// first window (tests build windows without run()). The receiver is never destroyed: a worker
// may still be posting its wake-up while the application goes down.
void openHandOver() {
    static QObject* const receiver = new WakeReceiver;
    static const QCoreApplication* openedFor = nullptr;
    if (openedFor == QCoreApplication::instance()) return;
    openedFor = QCoreApplication::instance();
    handover::open([] { QCoreApplication::postEvent(receiver, new QEvent(QEvent::User)); });
}
} // namespace detail

namespace {

// ---- the system's request to end ----------------------------------------------------------------

// SIGTERM, SIGINT and SIGHUP (a log-out, kill, Ctrl+C in a terminal) end the program as the
// user's close of its windows does: the handler only writes the signal to a pipe, and the GUI
// thread closes the windows when it reads it.
int endSignalPipe[2] = {-1, -1};

extern "C" void onEndSignal(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t ignored = ::write(endSignalPipe[1], &byte, 1);
    errno = saved;
}

void watchEndSignals(QApplication& app) {
    if (endSignalPipe[0] < 0 && ::pipe2(endSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(endSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char drained[64];
        while (::read(endSignalPipe[0], drained, sizeof drained) > 0) {
        }
        requestEnd();
    });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

// Qt's messages while it connects to the display are held back: when no display can be reached,
// Qt ends the process with a fatal message (an abort, and a hint to reinstall the program). The
// user gets two plain lines and exit status 1 instead; otherwise the held messages go out as
// Qt would have written them.
struct HeldMessage {
    QtMsgType type;
    QString category, file, function, text;
    int line;
};
std::vector<HeldMessage> heldMessages;
QtMessageHandler qtHandler = nullptr;

void passOn(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (qtHandler != nullptr) {
        qtHandler(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }
}

void holdWhileConnecting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        const std::string_view message = program().noDisplayMessage.empty()
                                             ? std::string_view("no display to show windows on\n")
                                             : program().noDisplayMessage;
        std::fwrite(message.data(), 1, message.size(), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (type == QtFatalMsg) {
        passOn(type, context, text);
        return;
    }
    heldMessages.push_back({type, QString::fromUtf8(context.category),
                            QString::fromUtf8(context.file), QString::fromUtf8(context.function),
                            text, context.line});
}

// Qt's notes that tell the user nothing: without XDG_RUNTIME_DIR (a session without a login
// manager, `su`, a container) Qt makes a folder of its own in /tmp and says so.
bool isNoise(const QString& text) {
    return text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

void passOnAllButNoise(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!isNoise(text)) passOn(type, context, text);
}

void releaseHeldMessages() {
    qInstallMessageHandler(passOnAllButNoise);
    for (const HeldMessage& m : heldMessages) {
        const QByteArray category = m.category.toUtf8(), file = m.file.toUtf8(),
                         function = m.function.toUtf8();
        const QMessageLogContext context(m.file.isEmpty() ? nullptr : file.constData(), m.line,
                                         m.function.isEmpty() ? nullptr : function.constData(),
                                         m.category.isEmpty() ? nullptr : category.constData());
        passOnAllButNoise(m.type, context, m.text);
    }
    heldMessages.clear();
}

// ---- the process ------------------------------------------------------------------------------

// The arguments Qt gets: the program's own, and the instance name of its X11 windows, so that
// both parts of their class are the menu entry's name (Qt takes the program file's name for
// it otherwise). Other platforms leave the option alone.
std::vector<char*> qtArguments(int argc, char** argv) {
    static std::string option = "-name", name(program().id);
    std::vector<char*> args(argv, argv + std::max(argc, 0));
    if (args.empty()) args.push_back(option.data()); // never so: argv[0] is the program
    if (!name.empty()) args.insert(args.begin() + 1, {option.data(), name.data()});
    args.push_back(nullptr);
    return args;
}

QApplication* application = nullptr;

} // namespace

namespace native {

void start(int argc, char** argv, const Program& who) {
    programInRun = who;
    // A write to a pipe nobody reads (standard error of a launcher that went away, a display
    // connection that has just broken) must fail with an error, not end the program with
    // SIGPIPE: set before the first message can be written. The launcher sets every signal
    // back to its default for the programs it starts.
    ::signal(SIGPIPE, SIG_IGN);
    // Docks and task bars find the menu entry of a window by its class (X11) or its app id
    // (Wayland); both are the entry's name. Set before the first window is made.
    if (!who.id.empty()) {
        QCoreApplication::setApplicationName(fromUtf8(who.id));
        QGuiApplication::setDesktopFileName(fromUtf8(who.id));
    }
    static std::vector<char*> qtArgs = qtArguments(argc, argv);
    static int args = static_cast<int>(qtArgs.size()) - 1; // QApplication keeps a reference to it
    // The window is small and repaints a label every second. On X11 a paint through shared
    // memory ends with a completion event, which wakes Qt's X event thread and then the GUI
    // thread once more for each paint; a plain image put needs none. Set before any thread runs.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    // Fontconfig reads its whole configuration and caches the first time a font is looked up,
    // which Qt does only after it has connected to the display; started on another thread
    // now, the two overlap and the window comes up sooner.
    std::thread fontsReady([] { FcInit(); });
    qtHandler = qInstallMessageHandler(holdWhileConnecting);
    application = new QApplication(args, qtArgs.data());
    releaseHeldMessages();
    fontsReady.join();
    application->setQuitOnLastWindowClosed(false);
    applyLook(*application);
    watchEndSignals(*application);
    loadChineseTranslations(*application);
    openHandOver();
}

void shutdownBegun() {}

void end() {
    deleteBoxes();
    delete hiddenOwner();
    delete application;
    application = nullptr;
}

void runLoop() {
    QCoreApplication::exec();
}

void quit() {
    QCoreApplication::exit(0);
}

} // namespace native

bool isGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace toolkit
