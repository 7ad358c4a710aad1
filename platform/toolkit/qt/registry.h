// What the parts of the Qt toolkit share: the windows and controls made so far, the copies of
// the edit boxes that workers read, and the conversions of texts. Internal to the toolkit.
#pragma once

#include "platform/toolkit/toolkit.h"

#include "platform/encoding/gbk.h"
#include "platform/toolkit/qt/controls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace toolkit::detail {

inline QString toQString(std::string_view gbk) {
    return QString::fromStdString(encoding::toUtf8(gbk));
}
inline QString fromUtf8(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string toGbk(const QString& s) {
    return encoding::toGbk(s.toStdString());
}

// A window made from its form: its outer size, its background tile, Escape and the destroying
// event.
class FormWindow : public QWidget {
  public:
    FormWindow(const FormTemplate& form, ControlRef ref, QWidget* owner)
        : QWidget(owner, windowFlagsFor(owner)), form_(form), ref_(ref) {
        setAttribute(Qt::WA_DeleteOnClose);
        if (form.backgroundTile) tile_ = decodedPicture(form.backgroundTile(), false);
    }

    // The client size that makes the outer size, frame included, what the form says, but never
    // so small that a control is cut off.
    void fitOuterSize() {
        const QRect frame = frameGeometry();
        const QRect client = geometry();
        const int fw = frame.width() - client.width();
        const int fh = frame.height() - client.height();
        QSize wanted(form_.width - fw, form_.height - fh);
        wanted = wanted.expandedTo(contentSize());
        if (wanted != size()) setFixedSize(wanted);
    }

    QSize contentSize() const {
        QRect r;
        for (const QObject* child : children()) {
            if (const auto* w = qobject_cast<const QWidget*>(child); w && !w->isWindow()) {
                if (!w->isHidden()) r = r.united(w->geometry());
            }
        }
        return QSize(r.right() + 2, r.bottom() + 2).boundedTo(QSize(form_.width, form_.height));
    }

  protected:
    void closeEvent(QCloseEvent* e) override {
        if (!destroyingRaised_) {
            destroyingRaised_ = true;
            if (form_.onDestroying) form_.onDestroying(ref_);
        }
        e->accept();
    }

    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            if (form_.escapeCloses) close();
            e->accept();
            return;
        }
        QWidget::keyPressEvent(e);
    }

    void paintEvent(QPaintEvent*) override {
        if (tile_.isNull()) return;
        QPainter p(this);
        p.drawTiledPixmap(rect(), QPixmap::fromImage(tile_));
    }

    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        QTimer::singleShot(0, this, [this] { fitOuterSize(); }); // a frame drawn by Qt itself
    }

    // A window manager's frame comes after the window is mapped, and moves the window into it:
    // measured then, with the place just read from the server. A resize sends the place Qt
    // holds, so one made later from a timer could send a stale place and take the window back
    // from where the user or the window manager had just moved it.
    void moveEvent(QMoveEvent* e) override {
        QWidget::moveEvent(e);
        QTimer::singleShot(0, this, [this] { fitOuterSize(); });
    }

  private:
    static Qt::WindowFlags windowFlagsFor(QWidget* owner) {
        Qt::WindowFlags flags = (owner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                                Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
        return flags;
    }

    const FormTemplate& form_;
    ControlRef ref_;
    QImage tile_;
    bool destroyingRaised_ = false;
};

struct ControlEntry {
    QPointer<QWidget> widget;
    const ControlTemplate* design = nullptr;
    std::string tag; // GBK
    Picture picture;
};

struct WindowEntry {
    QPointer<FormWindow> widget;
    const FormTemplate* form = nullptr;
    std::map<std::int32_t, ControlEntry> controls;
    std::int32_t nextControl = 1;
};

// The windows and boxes made so far, and the end-of-process routines: touched on the GUI thread
// only; workers reach them through callOnGui.
struct Registry {
    std::map<std::int32_t, WindowEntry> windows;
    std::int32_t nextWindow = 1;
    std::vector<void (*)()> exitRoutines;
    bool loopRunning = false;
    std::vector<QPointer<QMessageBox>> boxes;
};
Registry& registry();

// What every edit box holds (GBK), kept by the GUI thread as it changes, so that a worker reads
// a box without waking the GUI thread and waiting for its answer: the reminder loop reads the
// advance boxes every second.
struct EditTexts {
    std::mutex m;
    std::map<std::pair<std::int32_t, std::int32_t>, std::string> texts; // guarded by m

    static std::pair<std::int32_t, std::int32_t> key(ControlRef ref) {
        return {ref.window, ref.control};
    }
    void set(ControlRef ref, std::string gbk) {
        std::lock_guard lock(m);
        texts[key(ref)] = std::move(gbk);
    }
    void erase(ControlRef ref) {
        std::lock_guard lock(m);
        texts.erase(key(ref));
    }
    std::optional<std::string> get(ControlRef ref) {
        std::lock_guard lock(m);
        auto it = texts.find(key(ref));
        if (it == texts.end()) return std::nullopt;
        return it->second;
    }
};
EditTexts& editTexts();

// A hidden owner keeps owned windows (the help window) off the taskbar.
QWidget* hiddenOwner();

WindowEntry* windowEntry(ControlRef ref);
ControlEntry* controlEntry(ControlRef ref);
// The widget a reference names: the window itself for control 0.
QWidget* widgetOf(ControlRef ref);

// Runs f on the GUI thread and hands back its result (R{} when the call could not be made).
template <class F> auto onGui(F f) -> decltype(f()) {
    decltype(f()) result{};
    callOnGui([&] { result = f(); });
    return result;
}

// The program run() was given.
const Program& program();

// The program's style, palette and font, given to the application by run().
void applyLook(QApplication& app);

// Whether the window system reports where a window stands: the system's answer, or what a test
// puts in its place to play another window system.
bool systemReportsPositions();
extern bool (*positionsReported)();

// Opens the hand-over from workers for the current application (GUI thread, once per
// application).
void openHandOver();

} // namespace toolkit::detail
