// The countdown label's arrow on the rendered main window: the label is centred over the
// current period's button, and the "↓" of its second line must stand over that button, not
// over the gap or the period before it.
#include "app/programEntry.h"
#include "core/periodTable.h"
#include "platform/encoding/gbk.h"
#include "settings/settingsFile.h"
#include "tests/support/manualClock.h"
#include "tests/support/testFiles.h"
#include "tests/support/toolkitQt.h"
#include "ui/forms.h"
#include "ui/programState.h"
#include "workers/tickers.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <filesystem>

using namespace ui;
using encoding::toGbk;
namespace fs = std::filesystem;

namespace {

struct ArrowSpan {
    int left = 0, right = -1; // client x of the arrow's leftmost and rightmost pixel
    int top = 0, bottom = -1; // client y of its top and bottom row
    int pixels = 0;
};

QImage renderWindow() {
    return toolkit::testing::widgetFor(mainWindow)
        ->grab()
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The client-area rectangle of a control of the main window (none of ours is in a group).
QRect clientRect(toolkit::ControlRef ref) {
    return QRect(toolkit::left(ref), toolkit::top(ref), toolkit::width(ref), toolkit::height(ref));
}

// The pixels the arrow adds to the label: the window drawn with the label's whole text against
// the window drawn with the same text without its last character, the arrow.
ArrowSpan arrowSpan() {
    const toolkit::ControlRef label = mainControl(names::countdownLabel);
    const std::string whole = toolkit::text(label);
    const std::string arrow = toGbk("↓");
    if (!whole.ends_with(arrow)) return {};
    const QImage withArrow = renderWindow();
    toolkit::setText(label, whole.substr(0, whole.size() - arrow.size()));
    const QImage withoutArrow = renderWindow();
    toolkit::setText(label, whole);
    ArrowSpan span{withArrow.width(), -1, withArrow.height(), -1, 0};
    const QRect area = clientRect(label);
    for (int y = std::max(0, area.top()); y <= area.bottom() && y < withArrow.height(); ++y) {
        for (int x = std::max(0, area.left()); x <= area.right() && x < withArrow.width(); ++x) {
            if (withArrow.pixel(x, y) == withoutArrow.pixel(x, y)) continue;
            span.left = std::min(span.left, x);
            span.right = std::max(span.right, x);
            span.top = std::min(span.top, y);
            span.bottom = std::max(span.bottom, y);
            ++span.pixels;
        }
    }
    return span;
}

// What is wrong with the arrow drawn now against the button's span, or nothing.
QString arrowOutside(const QRect& button) {
    const ArrowSpan arrow = arrowSpan();
    if (arrow.pixels < 6) return "no arrow drawn";
    if (arrow.left >= button.left() && arrow.right <= button.right()) return {};
    return QString("arrow %1..%2, button %3..%4")
        .arg(arrow.left)
        .arg(arrow.right)
        .arg(button.left())
        .arg(button.right());
}

// The rows of ink (dark pixels) of the arrow drawn alone in a font.
int arrowRows(const QFont& font) {
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPoint(20, 40), QString::fromUtf8("↓"));
    p.end();
    int first = -1, last = -2;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) >= 128) continue;
            if (first < 0) first = y;
            last = y;
            break;
        }
    }
    return last - first + 1;
}

} // namespace

class CountdownArrowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    testsupport::ManualClock clock{testsupport::ManualClock::at(10, 0, 0)};
    std::jthread countdown;

  private slots:
    void initTestCase() { toolkit::testing::useProgramLook(); }

    void init() {
        dir = std::make_unique<QTemporaryDir>();
        const fs::path root = dir->path().toStdString();
        fs::create_directories(root / "home" / "Desktop");
        setenv("HOME", (root / "home").c_str(), 1);
        settings::setRunDirectory(root);
        testsupport::writeBytes(root / "Vorlane时辰提醒.ini", toGbk("[设置]\r\n第一次启动=1\r\n"));
        app::allocateProgramState();
        QVERIFY(!toolkit::loadWindow(mainForm).isNull());
        QVERIFY(QTest::qWaitForWindowExposed(toolkit::testing::widgetFor(mainWindow)));
    }

    void cleanup() {
        if (countdown.joinable()) {
            countdown.request_stop();
            countdown.join();
        }
        if (toolkit::windowExists(mainWindow)) toolkit::closeWindow(mainWindow);
        QTRY_VERIFY(!toolkit::windowExists(mainWindow));
        stopBackgroundThreads();
        app::releaseProgramState();
    }

    // The program's own ticker on the system clock: wherever it stands now, the arrow is over
    // the button of the period its text announces the end of.
    void arrowStandsOverTheButtonNow() {
        const toolkit::ControlRef label = mainControl(names::countdownLabel);
        const std::string formText = toolkit::text(label); // "还有x秒进入" until the first pass
        QTRY_VERIFY(toolkit::text(label) != formText);
        stopBackgroundThreads(); // the label stays as the last pass left it
        const std::string text = toolkit::text(label);
        int shown = 0;
        for (int k = 1; k <= core::periodCount; ++k) {
            const std::string& next = periodNames[core::nextPeriod(k)];
            if (text.find(next + "\r") != std::string::npos) shown = k;
        }
        QVERIFY(shown != 0);
        const QRect button = clientRect(periodButtons[shown]);
        const QString fault = arrowOutside(button);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void arrowStandsOverTheCurrentButton_data() {
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("second");
        for (const auto& [minute, second] : {std::pair{0, 0},
                                             {4, 59},
                                             {7, 15},
                                             {12, 0},
                                             {19, 30},
                                             {24, 1},
                                             {27, 44},
                                             {32, 13},
                                             {37, 10},
                                             {44, 59},
                                             {48, 0},
                                             {53, 20},
                                             {59, 59}}) {
            QTest::addRow("10:%02d:%02d", minute, second) << minute << second;
        }
    }

    // The arrow under the first line shows whole, head and all, inside the label's 24 rows: the
    // rows it adds to the label are as many as it has drawn alone.
    void arrowShowsWholeInsideTheLabel() {
        stopBackgroundThreads();
        const toolkit::ControlRef label = mainControl(names::countdownLabel);
        workers::PeriodNames names;
        for (int k = 1; k <= core::periodCount; ++k)
            names[k - 1] = periodNames[k];
        toolkit::setText(label, workers::countdownText(37, 8, names));
        const ArrowSpan arrow = arrowSpan();
        QVERIFY2(arrow.pixels >= 6, "no arrow drawn");
        const QRect area = clientRect(label);
        const int rows = arrowRows(toolkit::testing::widgetFor(label)->font());
        QVERIFY2(arrow.bottom - arrow.top + 1 >= rows,
                 qPrintable(QString("%1 of the arrow's %2 rows shown (%3..%4 in %5..%6)")
                                .arg(arrow.bottom - arrow.top + 1)
                                .arg(rows)
                                .arg(arrow.top)
                                .arg(arrow.bottom)
                                .arg(area.top())
                                .arg(area.bottom())));
    }

    // The ticker's own pass on a hand-driven clock, for a table of times.
    void arrowStandsOverTheCurrentButton() {
        QFETCH(int, minute);
        QFETCH(int, second);
        stopBackgroundThreads();
        workers::TickerInputs inputs;
        inputs.mainWindow = mainWindow;
        inputs.countdownLabel = mainControl(names::countdownLabel);
        inputs.clockLabel = mainControl(names::clockLabel);
        for (int k = 1; k <= core::periodCount; ++k) {
            inputs.periodButtons[k - 1] = periodButtons[k];
            inputs.periodNames[k - 1] = periodNames[k];
        }
        clock.set(testsupport::ManualClock::at(10, minute, second));
        inputs.clock = &clock;
        countdown = workers::startTicker(inputs);
        const toolkit::ControlRef label = inputs.countdownLabel;
        QTRY_COMPARE(toolkit::text(label),
                     workers::countdownText(minute, second, inputs.periodNames));

        const QRect button = clientRect(periodButtons[core::periodAt(minute)]);
        QCOMPARE(toolkit::left(label), button.left() - 37);
        const QString fault = arrowOutside(button);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(CountdownArrowTest)
#include "countdownArrowTest.moc"
