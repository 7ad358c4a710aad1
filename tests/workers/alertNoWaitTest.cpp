// An alert while the audio output cannot open: SDL's disk driver writes into a FIFO that nobody
// reads yet (tests/workers/CMakeLists.txt), so opening the output waits until a reader comes.
// The box must come and the delivery return all the same; once the output opens, the beep and
// the sound file are heard, and it closes again.
#include "workers/alerts.h"

#include "workerWatch.h"

#include "platform/encoding/gbk.h"
#include "platform/sound/sound.h"
#include "platform/threads/threads.h"
#include "platform/toolkit/toolkit.h"
#include "settings/settingsFile.h"
#include "tests/platform/soundFiles.h"
#include "tests/support/testFiles.h"
#include "tests/support/workerWindow.h"

#include <QMessageBox>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace toolkit;
using namespace workers;
namespace fs = std::filesystem;

namespace {

int alertBoxes() {
    QCoreApplication::sendPostedEvents();
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible() && box->windowTitle() == QString("到点了")) ++count;
    }
    return count;
}

// Reads the FIFO until stopped; the largest absolute 16-bit sample seen. Opened for reading and
// writing, so that the output's open goes on whenever it comes and a read never ends early for
// want of a writer.
class Drain {
  public:
    explicit Drain(const char* fifo) : fd_(::open(fifo, O_RDWR | O_NONBLOCK)) {
        if (fd_ < 0 || ::pipe(stop_) != 0) return;
        thread_ = std::thread([this] {
            std::int16_t samples[2048];
            for (;;) {
                pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0) {
                    if (errno == EINTR) continue;
                    return;
                }
                if (fds[1].revents) return;
                const ssize_t n = ::read(fd_, samples, sizeof samples);
                for (ssize_t i = 0; i < n / 2; ++i)
                    peak_ = std::max(peak_.load(), std::abs(static_cast<int>(samples[i])));
            }
        });
    }
    ~Drain() {
        if (thread_.joinable()) {
            const char byte = 0;
            [[maybe_unused]] const ssize_t n = ::write(stop_[1], &byte, 1);
            thread_.join();
            ::close(stop_[0]);
            ::close(stop_[1]);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    Drain(const Drain&) = delete;
    Drain& operator=(const Drain&) = delete;
    bool opened() const { return thread_.joinable(); }
    int peak() const { return peak_; }

  private:
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    std::atomic<int> peak_{0};
    std::thread thread_;
};

} // namespace

class AlertNoWaitTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    const char* fifo = std::getenv("SDL_DISKAUDIOFILE");

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(fifo != nullptr);
        fs::remove(fifo);
        QCOMPARE(::mkfifo(fifo, 0600), 0);
        settings::setSettingsPath(fs::path(dir.path().toStdString()) / "settings.ini");
    }

    void cleanupTestCase() { fs::remove(fifo); }

    void boxAndDeliveryDoNotWaitForTheOutput() {
        const testsupport::WorkerWindow w = testsupport::openWorkerWindow();
        const fs::path wave = fs::path(dir.path().toStdString()) / "alarm.wav";
        testsupport::writeBytes(
            wave, soundcapture::wavFile(22050, 16, 1, soundcapture::tone(440, 0.3, 22050, 1, 0.5)));
        settings::writeSetting(settings::Key::MusicPath, encoding::toGbk(wave.string()));
        for (ControlRef box : {w.alerts.beepBox, w.alerts.musicBox, w.alerts.messageBoxBox})
            setChecked(box, true);

        std::atomic<bool> returned{false};
        std::jthread worker = threads::start([&] {
            deliverAlert(5, w.alerts);
            returned = true;
            std::mutex m;
            std::condition_variable_any cv;
            std::unique_lock lock(m);
            cv.wait(lock, threads::currentStopToken(), [] { return false; });
        });
        // Whatever fails below, a reader comes in the end, so that a delivery stuck in opening
        // the output ends and the test fails rather than hangs.
        std::optional<Drain> drain;
        const auto release = qScopeGuard([&] {
            if (!drain) drain.emplace(fifo);
            sound::shutdown();
        });
        QTRY_COMPARE_WITH_TIMEOUT(alertBoxes(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 20000);
        QVERIFY(!sound::outputOpen()); // still waiting for a reader

        // A reader: the output opens, what the alert asked for is heard, and the output closes
        // once it has sounded.
        drain.emplace(fifo);
        QVERIFY(drain->opened());
        // Louder than the beep alone: the sound file was played.
        QTRY_VERIFY_WITH_TIMEOUT(drain->peak() > 32767 * 4 / 10, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!sound::outputOpen() && !sound::isPlaying(), 20000);
        workertest::stopAndJoin(worker);
        QTRY_COMPARE_WITH_TIMEOUT(alertBoxes(), 0, 20000);
        closeWindow(w.window);
    }
};

QTEST_MAIN(AlertNoWaitTest)
#include "alertNoWaitTest.moc"
