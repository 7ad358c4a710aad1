// The main window as the user meets it: built from the settings file, every action stored at
// once. Each test runs in a fresh run directory with its own HOME.
#include "app/programEntry.h"
#include "assets/embedded.h"
#include "core/textRules.h"
#include "platform/encoding/gbk.h"
#include "platform/threads/threads.h"
#include "settings/settingsFile.h"
#include "settings/settingsWriter.h"
#include "tests/support/heldLock.h"
#include "tests/support/testFiles.h"
#include "tests/support/toolkitQt.h"
#include "ui/forms.h"
#include "ui/programState.h"
#include "ui/startup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>

using namespace ui;
using encoding::toGbk;
using testsupport::readBytes;
namespace fs = std::filesystem;

namespace {

// The settings file's content from lines given in UTF-8, as the program stores it.
std::string iniBytes(std::initializer_list<const char*> lines) {
    std::string out = toGbk("[设置]") + "\r\n";
    for (const char* l : lines)
        out += toGbk(l) + "\r\n";
    return out;
}

bool sameTopLevel(const char* title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QString::fromUtf8(title)) return true;
    return false;
}

void closeTopLevelLater(const char* title, std::function<void()> whileOpen = {}) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout,
                     [timer, ticks, t = QString::fromUtf8(title), whileOpen] {
                         if (++*ticks > 500) { // nothing came up: do not linger into the next test
                             timer->deleteLater();
                             return;
                         }
                         for (QWidget* w : QApplication::topLevelWidgets()) {
                             if (w->isVisible() && w->windowTitle() == t) {
                                 if (whileOpen) whileOpen();
                                 if (auto* box = qobject_cast<QMessageBox*>(w))
                                     box->accept();
                                 else
                                     w->close();
                                 timer->deleteLater();
                                 return;
                             }
                         }
                     });
    timer->start();
}

// The columns that hold ink (dark pixels) in an image: first and last, or an empty span.
struct InkSpan {
    int first = -1, last = -2;
    int width() const { return last - first + 1; }
};
InkSpan inkColumns(const QImage& image, const QRect& area) {
    InkSpan span;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (qGray(image.pixel(x, y)) >= 128) continue;
            if (span.first < 0) span.first = x;
            span.last = x;
            break;
        }
    }
    return span;
}

// The ink of a text drawn whole in a font, on a white ground.
InkSpan inkOf(const QString& text, const QFont& font) {
    QImage image(200, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPoint(20, 40), text);
    p.end();
    return inkColumns(image, image.rect());
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    fs::path run;
    fs::path ini;
    fs::path desktop;

    void start(const std::string& iniContent) {
        if (!iniContent.empty()) testsupport::writeBytes(ini, iniContent);
        app::allocateProgramState();
        QVERIFY(!toolkit::loadWindow(mainForm).isNull());
    }

    void stop() {
        if (toolkit::windowExists(mainWindow)) toolkit::closeWindow(mainWindow);
        QTRY_VERIFY(!toolkit::windowExists(mainWindow));
        stopBackgroundThreads();
        app::releaseProgramState();
    }

    toolkit::ControlRef box(std::string_view name) { return mainControl(name); }

    void click(toolkit::ControlRef ref) {
        QWidget* w = toolkit::testing::widgetFor(ref);
        QVERIFY(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
    }

  private slots:
    void initTestCase() { toolkit::testing::useProgramLook(); }

    void init() {
        dir = std::make_unique<QTemporaryDir>();
        run = fs::path(dir->path().toStdString()) / "运行";
        fs::create_directories(run);
        const fs::path home = fs::path(dir->path().toStdString()) / "home";
        desktop = home / "Desktop";
        fs::create_directories(desktop);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        settings::setRunDirectory(run);
        ini = run / "Vorlane时辰提醒.ini";
    }

    void cleanup() { stop(); }

    void defaultsOnASecondStart() {
        start(iniBytes({"第一次启动=1"}));
        QCOMPARE(toolkit::text(mainWindow), toGbk("Vorlane时辰提醒工具"));
        for (int k = 1; k <= 12; ++k) {
            QCOMPARE(toolkit::picture(periodButtons[k]).data(), assets::periodUnselected().data());
            QCOMPARE(toolkit::text(advanceBoxes[k]), std::string("0"));
            QVERIFY(toolkit::visible(periodButtons[k]));
        }
        QVERIFY(toolkit::checked(box(names::musicBox)));
        QVERIFY(toolkit::checked(box(names::beepBox)));
        QVERIFY(toolkit::checked(box(names::messageBoxBox)));
        QVERIFY(!toolkit::checked(box(names::launcherBox)));
        QVERIFY(toolkit::checked(box(names::iconBox)));
        QVERIFY(fs::exists(desktop / "导航.url"));
        QCOMPARE(fs::file_size(run / "报警.wav"), std::uintmax_t(54010));
        // The start stores the advance list back in its normalised form.
        QCOMPARE(readBytes(ini),
                 iniBytes({"第一次启动=1", "提醒时间段设置=0*0*0*0*0*0*0*0*0*0*0*0*"}));
    }

    void columnsStandInTheirPlaces() {
        start(iniBytes({"第一次启动=1", "提醒时辰列表=辰*卯*"}));
        QCOMPARE(toolkit::picture(periodButtons[1]).data(), assets::periodSelected().data());
        QCOMPARE(toolkit::picture(periodButtons[12]).data(), assets::periodSelected().data());
        for (int k = 2; k <= 11; ++k)
            QCOMPARE(toolkit::picture(periodButtons[k]).data(), assets::periodUnselected().data());
        for (int k = 1; k <= 12; ++k) {
            QCOMPARE(toolkit::left(periodButtons[k]), 46 + 40 * (k - 1));
            QCOMPARE(toolkit::left(advanceBoxes[k]), 48 + 40 * (k - 1));
            QCOMPARE(toolkit::left(rangeLabels[k]), 51 + 40 * (k - 1));
        }
        QCOMPARE(toolkit::left(periodButtons[12]) + toolkit::width(periodButtons[12]), 516);
        QCOMPARE(toolkit::text(periodButtons[3]), toGbk("午"));
        QCOMPARE(toolkit::tag(periodButtons[3]), toGbk("午"));
        QCOMPARE(toolkit::tag(advanceBoxes[3]), std::string("3"));
        QCOMPARE(toolkit::text(rangeLabels[1]), std::string("1-5"));
        QCOMPARE(toolkit::text(rangeLabels[12]), std::string("55-60"));
        // The templates stay as the form made them.
        QVERIFY(!toolkit::visible(box(names::periodButtonTemplate)));
        QVERIFY(!toolkit::visible(box(names::advanceBoxTemplate)));
        QCOMPARE(toolkit::text(box(names::rangeLabelTemplate)), toGbk("时间段"));
        // Every control lies inside the client area.
        QWidget* window = toolkit::testing::widgetFor(mainWindow);
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
            QVERIFY2(window->rect().contains(r), qPrintable(w->metaObject()->className()));
        }
    }

    void longAndShortAdvanceListsAreHandled() {
        start(iniBytes({"第一次启动=1", "提醒时间段设置=1*2*3*4*5*6*7*8*9*10*11*12*13*14*"}));
        toolkit::setText(advanceBoxes[2], "30");
        QCOMPARE(settings::readSetting(settings::Key::Advances),
                 std::string("1*30*3*4*5*6*7*8*9*10*11*12*13*14*"));
        stop();
        start(iniBytes({"第一次启动=1", "提醒时间段设置=5*7*"}));
        QCOMPARE(toolkit::text(advanceBoxes[2]), std::string("7"));
        QCOMPARE(toolkit::text(advanceBoxes[12]), std::string("0"));
        QCOMPARE(settings::readSetting(settings::Key::Advances),
                 std::string("5*7*0*0*0*0*0*0*0*0*0*0*"));
        stop();
        start(iniBytes({"第一次启动=1", "提醒时间段设置="})); // emptied by hand
        QCOMPARE(toolkit::text(advanceBoxes[1]), std::string("0"));
    }

    void togglingAPeriodTwiceRestoresIt() {
        start(iniBytes({"第一次启动=1"}));
        const toolkit::ControlRef noon = periodButtons[3];
        click(noon);
        QCOMPARE(currentSelection(), toGbk("午*"));
        QCOMPARE(toolkit::picture(noon).data(), assets::periodSelected().data());
        QCOMPARE(settings::readSetting(settings::Key::Selection), toGbk("午*"));
        click(noon);
        QCOMPARE(currentSelection(), std::string());
        QCOMPARE(toolkit::picture(noon).data(), assets::periodUnselected().data());
        QVERIFY(readBytes(ini).find(toGbk("提醒时辰列表=") + "\r\n") != std::string::npos);
    }

    // Advances longer than the four characters a user may type survive the start, in the boxes
    // and in the file.
    void longStoredAdvancesAreKept() {
        const char* stored = "提醒时间段设置=-1000*12345*0*0*0*0*0*0*0*0*0*0*";
        start(iniBytes({"第一次启动=1", stored}));
        QCOMPARE(toolkit::text(advanceBoxes[1]), std::string("-1000"));
        QCOMPARE(toolkit::text(advanceBoxes[2]), std::string("12345"));
        QCOMPARE(readBytes(ini), iniBytes({"第一次启动=1", stored}));
    }

    // A hand-edited list without "*": the button shows what the search finds, and a click
    // takes the period out, so that its button, the file and the search agree.
    void handEditedSelectionCanBeCleared() {
        start(iniBytes({"第一次启动=1", "提醒时辰列表=巳午"}));
        QCOMPARE(toolkit::picture(periodButtons[2]).data(), assets::periodSelected().data());
        QCOMPARE(toolkit::picture(periodButtons[3]).data(), assets::periodSelected().data());
        click(periodButtons[2]);
        QCOMPARE(toolkit::picture(periodButtons[2]).data(), assets::periodUnselected().data());
        QCOMPARE(currentSelection(), toGbk("午"));
        QCOMPARE(settings::readSetting(settings::Key::Selection), toGbk("午"));
        click(periodButtons[2]);
        QCOMPARE(toolkit::picture(periodButtons[2]).data(), assets::periodSelected().data());
        QCOMPARE(settings::readSetting(settings::Key::Selection), toGbk("午巳*"));
        click(periodButtons[3]);
        QCOMPARE(toolkit::picture(periodButtons[3]).data(), assets::periodUnselected().data());
        QCOMPARE(settings::readSetting(settings::Key::Selection), toGbk("巳*"));
    }

    void clearedAdvanceBoxBecomesZero() {
        start(iniBytes({"第一次启动=1", "提醒时间段设置=1*2*3*4*5*6*7*8*9*10*11*12*"}));
        QLineEdit* edit = static_cast<QLineEdit*>(toolkit::testing::widgetFor(advanceBoxes[4]));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QString("0"));
        QCOMPARE(settings::readSetting(settings::Key::Advances),
                 std::string("1*2*3*0*5*6*7*8*9*10*11*12*"));
        QTest::keyClicks(edit, "5");
        QCOMPARE(settings::readSetting(settings::Key::Advances),
                 std::string("1*2*3*05*5*6*7*8*9*10*11*12*"));
    }

    // A reminder thread sleeping until its next due second must look again at once, and read
    // what was typed, not what the box held before.
    void clicksAndTypingWakeTheReminderThread() {
        start(iniBytes({"第一次启动=1"}));
        std::stop_token changed = reminderInputsChanged.token();
        click(periodButtons[2]);
        QVERIFY(changed.stop_requested());

        changed = reminderInputsChanged.token();
        QLineEdit* edit = static_cast<QLineEdit*>(toolkit::testing::widgetFor(advanceBoxes[2]));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "45");
        QVERIFY(changed.stop_requested());

        std::atomic<bool> done{false};
        std::string seen;
        std::jthread reader = threads::start([&] {
            seen = toolkit::text(advanceBoxes[2]);
            done = true;
        });
        QTRY_VERIFY(done.load());
        QCOMPARE(seen, std::string("45"));
    }

    void advanceBoxShowsEveryTypedAdvanceWhole_data() {
        QTest::addColumn<QString>("advance");
        QTest::addColumn<bool>("typed");
        for (const char* advance : {"-120", "9999", "-999", "1234", "0000", "-1", "30"}) {
            QTest::addRow("%s stored", advance) << QString(advance) << false;
            QTest::addRow("%s typed", advance) << QString(advance) << true;
        }
    }

    // Every advance the box takes shows whole inside its frame: the leftmost and rightmost ink
    // of the text drawn alone in the box's font is there, between the frame's sides.
    void advanceBoxShowsEveryTypedAdvanceWhole() {
        QFETCH(QString, advance);
        QFETCH(bool, typed);
        start(iniBytes({"第一次启动=1"}));
        auto* edit = static_cast<QLineEdit*>(toolkit::testing::widgetFor(advanceBoxes[3]));
        QCOMPARE(edit->size(), QSize(25, 20));
        if (typed) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, advance);
            edit->clearFocus(); // no cursor in the picture
        } else {
            toolkit::setText(advanceBoxes[3], advance.toStdString());
        }
        QCOMPARE(edit->text(), advance);
        const QImage shown = edit->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect inside = shown.rect().adjusted(1, 1, -1, -1); // within the frame
        const InkSpan ink = inkColumns(shown, inside);
        const InkSpan whole = inkOf(advance, edit->font());
        QVERIFY2(ink.first >= inside.left() && ink.last <= inside.right(),
                 qPrintable(QString("ink from %1 to %2").arg(ink.first).arg(ink.last)));
        QVERIFY2(std::abs(ink.width() - whole.width()) <= 1,
                 qPrintable(QString("%1 columns of ink shown, %2 in the whole text")
                                .arg(ink.width())
                                .arg(whole.width())));
    }

    void alertMethodsAreStoredTogether() {
        start(iniBytes({"第一次启动=1"}));
        click(box(names::launcherBox));
        const std::string content = readBytes(ini);
        const auto at = [&](const char* line) { return content.find(toGbk(line)); };
        QVERIFY(at("蜂鸣=1") < at("提示框=1"));
        QVERIFY(at("提示框=1") < at("音乐=1"));
        QVERIFY(at("音乐=1") < at("启动登录器=1"));
        QVERIFY(at("启动登录器=1") != std::string::npos);
    }

    void lastAlertMethodCannotBeCleared() {
        start(iniBytes({"第一次启动=1", "音乐=0", "提示框=0", "蜂鸣=1"}));
        const std::string before = readBytes(ini);
        bool warned = false;
        closeTopLevelLater("警告", [&] {
            warned = true;
            // The warning keeps the main window from taking input while it is open.
            QVERIFY(QApplication::activeModalWidget() != nullptr);
        });
        click(box(names::beepBox));
        QVERIFY(warned);
        QVERIFY(!toolkit::checked(box(names::beepBox))); // stays cleared on screen
        QCOMPARE(readBytes(ini), before);
    }

    void windowReopensWhereItWasClosed_data() {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::newRow("on screen") << 120 << 80;
        QTest::newRow("past the left edge") << -40 << 15;
    }

    void windowReopensWhereItWasClosed() {
        QFETCH(int, left);
        QFETCH(int, top);
        start(iniBytes({"第一次启动=1"}));
        toolkit::setLeft(mainWindow, left);
        toolkit::setTop(mainWindow, top);
        stop();
        QCOMPARE(settings::readSetting(settings::Key::Left), core::intToText(left));
        QCOMPARE(settings::readSetting(settings::Key::Top), core::intToText(top));
        start({});
        QCOMPARE(toolkit::left(mainWindow), left);
        QCOMPARE(toolkit::top(mainWindow), top);
    }

    // A stored position that would put the whole title bar off every screen is moved just
    // enough to bring it back; one that leaves some of the bar on a screen is kept.
    void storedPositionKeepsTheTitleBarReachable_data() {
        QTest::addColumn<int>("storedLeft");
        QTest::addColumn<int>("storedTop");
        QTest::addColumn<int>("left"); // INT_MIN: the screen's right edge less the width
        QTest::addColumn<int>("top");  // INT_MIN: the screen's bottom less the title bar
        constexpr int right = INT_MIN, bottom = INT_MIN;
        QTest::newRow("above the screen") << -3 << -30 << 0 << 0;
        QTest::newRow("far up and left") << -3000 << -3000 << 0 << 0;
        QTest::newRow("right of the screen") << 5000 << 40 << right << 40;
        QTest::newRow("below the screen") << 100 << 5000 << 100 << bottom;
        QTest::newRow("bar's last row on screen") << 40 << -19 << 40 << -19;
        QTest::newRow("bar's last columns on screen") << -530 << 60 << -530 << 60;
        QTest::newRow("past the left edge") << -40 << 15 << -40 << 15;
    }

    void storedPositionKeepsTheTitleBarReachable() {
        QFETCH(int, storedLeft);
        QFETCH(int, storedTop);
        QFETCH(int, left);
        QFETCH(int, top);
        const std::vector<toolkit::Area> screens = toolkit::screenAreas();
        QCOMPARE(screens.size(), std::size_t(1));
        const toolkit::Area& screen = screens[0];
        QCOMPARE(QPoint(screen.left, screen.top), QPoint(0, 0));
        if (left == INT_MIN) left = screen.width - 536;
        if (top == INT_MIN) top = screen.height - titleBarHeight;
        start(iniBytes({"第一次启动=1", ("左边=" + std::to_string(storedLeft)).c_str(),
                        ("顶边=" + std::to_string(storedTop)).c_str()}));
        QCOMPARE(toolkit::left(mainWindow), left);
        QCOMPARE(toolkit::top(mainWindow), top);
    }

    void reachablePositionOnTwoScreens() {
        const toolkit::Area screens[] = {{0, 0, 1280, 800}, {1280, 200, 1024, 768}};
        const struct {
            Position stored, expected;
        } cases[] = {
            {{1500, 100}, {1500, 200}},     // above the lower screen on the right: down onto it
            {{1400, -50}, {1400, 200}},     // nearer the right screen's top than the left's
            {{900, -100}, {1280 - 536, 0}}, // the whole bar back on the left screen
            {{3000, 500}, {2304 - 536, 500}},
            {{1000, 790}, {1000, 790}}, // on the left screen's last rows
            {{-2000, 5000}, {0, 780}},
        };
        for (const auto& c : cases) {
            const Position at = reachablePosition(c.stored, 536, screens);
            QCOMPARE(QPoint(at.left, at.top), QPoint(c.expected.left, c.expected.top));
        }
        QCOMPARE(reachablePosition({-9000, -9000}, 536, {}), (Position{-9000, -9000}));
        // A window wider than its screen keeps its left end on it.
        const toolkit::Area narrow[] = {{0, 0, 400, 300}};
        QCOMPARE(reachablePosition({-900, -40}, 536, narrow), (Position{0, 0}));
    }

    // Where the window system keeps positions to itself (Wayland), closing stores none.
    void unreportedPositionIsNotStored() {
        toolkit::testing::setWindowPositionsReported(false);
        start(iniBytes({"第一次启动=1", "左边=120", "顶边=80"}));
        toolkit::setLeft(mainWindow, -3);
        toolkit::setTop(mainWindow, -30);
        stop();
        toolkit::testing::setWindowPositionsReported(std::nullopt);
        QCOMPARE(settings::readSetting(settings::Key::Left), std::string("120"));
        QCOMPARE(settings::readSetting(settings::Key::Top), std::string("80"));
        std::filesystem::remove(ini);
        toolkit::testing::setWindowPositionsReported(false);
        start(iniBytes({"第一次启动=1"}));
        stop();
        toolkit::testing::setWindowPositionsReported(std::nullopt);
        QVERIFY(readBytes(ini).find(toGbk("左边")) == std::string::npos);
        QVERIFY(readBytes(ini).find(toGbk("顶边")) == std::string::npos);
    }

    void firstStartShowsHelpAloneThenStoresTheMarker() {
        bool mainShownMeanwhile = true;
        bool mainEnabledMeanwhile = true;
        closeTopLevelLater("此窗口仅第一次使用出现 需再次打开点击帮助", [&] {
            mainShownMeanwhile = toolkit::visible(mainWindow);
            mainEnabledMeanwhile = toolkit::enabled(mainWindow);
        });
        start({});
        QVERIFY(!mainShownMeanwhile);
        QVERIFY(!mainEnabledMeanwhile);
        QVERIFY(toolkit::enabled(mainWindow));
        QVERIFY(toolkit::visible(mainWindow));
        QCOMPARE(settings::readSetting(settings::Key::FirstStart), std::string("1"));
        stop();
        // The first-start file: exactly these lines, in this order.
        const std::string content = readBytes(ini);
        QVERIFY(content.rfind(iniBytes({"第一次启动=1", "提醒时间段设置=0*0*0*0*0*0*0*0*0*0*0*0*"}),
                              0) == 0);
        QVERIFY(content.find(toGbk("左边=")) != std::string::npos);
        QVERIFY(content.find(toGbk("顶边=")) > content.find(toGbk("左边=")));
        start({}); // second start: no help window
        QVERIFY(!sameTopLevel("此窗口仅第一次使用出现 需再次打开点击帮助"));
    }

    void helpLabelOpensHelpOnThePress() {
        start(iniBytes({"第一次启动=1"}));
        bool mainEnabledMeanwhile = true;
        closeTopLevelLater("此窗口仅第一次使用出现 需再次打开点击帮助",
                           [&] { mainEnabledMeanwhile = toolkit::enabled(mainWindow); });
        QTest::mousePress(toolkit::testing::widgetFor(box(names::helpLabel)), Qt::LeftButton);
        QVERIFY(!mainEnabledMeanwhile);
        QVERIFY(toolkit::enabled(mainWindow));
    }

    void iconBoxSwitchesTheShortcut() {
        start(iniBytes({"第一次启动=1", "桌面导航="}));
        QVERIFY(!toolkit::checked(box(names::iconBox)));
        QVERIFY(!fs::exists(desktop / "导航.url"));
        click(box(names::iconBox));
        QVERIFY(fs::exists(desktop / "导航.url"));
        QCOMPARE(settings::readSetting(settings::Key::DesktopLink), std::string("1"));
        click(box(names::iconBox));
        QVERIFY(!fs::exists(desktop / "导航.url"));
        QCOMPARE(settings::readSetting(settings::Key::DesktopLink), std::string("0"));
    }

    // A click hands its change to the settings writer and returns: while another writer holds
    // the file's lock, the window still answers, and the change lands once the lock is free.
    void aClickNeverWaitsForTheFile() {
        start(iniBytes({"第一次启动=1"}));
        settings::startWriter();
        const std::string before = readBytes(ini);
        testsupport::HeldLock lock(ini);
        QVERIFY(lock.held());
        click(periodButtons[3]);
        QCOMPARE(toolkit::picture(periodButtons[3]).data(), assets::periodSelected().data());
        QCOMPARE(currentSelection(), toGbk("午*"));
        QCOMPARE(settings::readSetting(settings::Key::Selection), toGbk("午*"));
        QCOMPARE(readBytes(ini), before); // the lock is still ours: nothing written yet
        lock.release();
        settings::flushWrites();
        QCOMPARE(readBytes(ini),
                 iniBytes({"第一次启动=1", "提醒时间段设置=0*0*0*0*0*0*0*0*0*0*0*0*",
                           "提醒时辰列表=午*"}));
        QVERIFY(!settings::stopWriter());
    }

    // The file edited by hand while the program runs: a click and a typed advance change their
    // own part of what the file holds then, and the rest of the hand edit stays.
    void handEditsWhileRunningAreKept() {
        start(iniBytes({"第一次启动=1", "提醒时辰列表=巳*"}));
        testsupport::writeBytes(ini, iniBytes({"第一次启动=1", "提醒时辰列表=巳*卯*",
                                               "提醒时间段设置=0*0*0*0*77*0*0*0*0*0*0*0*0*"}));
        click(periodButtons[3]); // 午
        click(periodButtons[2]); // 巳, off
        QLineEdit* edit = static_cast<QLineEdit*>(toolkit::testing::widgetFor(advanceBoxes[2]));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "30");
        settings::flushWrites();
        QCOMPARE(readBytes(ini), iniBytes({"第一次启动=1", "提醒时辰列表=卯*午*",
                                           "提醒时间段设置=0*30*0*0*77*0*0*0*0*0*0*0*0*"}));
        // What the window shows is what the user did: the hand edit counts from the next start.
        QCOMPARE(currentSelection(), toGbk("午*"));
        QCOMPARE(toolkit::picture(periodButtons[12]).data(), assets::periodUnselected().data());
    }

    // A file too large to be read: the user is told, the window comes up with the defaults, and
    // those defaults never land on the file; once the user has put a file of a sane size in its
    // place, a click changes its own part of it and nothing else.
    void aFileTooLargeToReadGetsNoDefaultsWritten() {
        testsupport::writeBytes(ini, iniBytes({"第一次启动=1"}));
        std::filesystem::resize_file(ini, profile::maxFileBytes + 1);
        QString told;
        closeTopLevelLater("设置文件过大", [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w)) told = box->text();
            }
        });
        closeTopLevelLater("此窗口仅第一次使用出现 需再次打开点击帮助");
        start({});
        QVERIFY2(told.contains("Vorlane时辰提醒.ini"), qPrintable(told));
        QVERIFY(told.contains("16 MB"));
        QCOMPARE(std::filesystem::file_size(ini), std::uintmax_t(profile::maxFileBytes + 1));
        const std::string mine =
            iniBytes({"第一次启动=1", "提醒时间段设置=5*5*5*5*5*5*5*5*5*5*5*5*"});
        testsupport::writeBytes(ini, mine);
        click(periodButtons[3]);
        settings::flushWrites();
        QCOMPARE(readBytes(ini), mine + toGbk("提醒时辰列表=午*") + "\r\n");
    }

    void garbageSettingsStillGiveAWorkingWindow() {
        std::string garbage;
        for (int i = 0; i < 5000; ++i)
            garbage += static_cast<char>((i * 7919) % 256);
        closeTopLevelLater("此窗口仅第一次使用出现 需再次打开点击帮助"); // no marker in there
        start(garbage);
        QVERIFY(toolkit::visible(mainWindow));
        for (int k = 1; k <= 12; ++k)
            QVERIFY(!toolkit::text(advanceBoxes[k]).empty());
    }
};

QTEST_MAIN(MainWindowTest)
#include "mainWindowTest.moc"
