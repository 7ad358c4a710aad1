// Windows and controls: built from their forms, found by name, cloned, shown modally and closed;
// the screens they stand on.
#include "platform/toolkit/qt/registry.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>

namespace toolkit {

using namespace detail;

namespace detail {

Registry& registry() {
    static Registry r;
    return r;
}

EditTexts& editTexts() {
    static EditTexts e;
    return e;
}

// A hidden owner keeps owned windows (the help window) off the taskbar.
QWidget* hiddenOwner() {
    static QPointer<QWidget> owner;
    if (!owner) owner = new QWidget(nullptr, Qt::Tool);
    return owner;
}

WindowEntry* windowEntry(ControlRef ref) {
    auto it = registry().windows.find(ref.window);
    if (it == registry().windows.end() || !it->second.widget) return nullptr;
    return &it->second;
}

ControlEntry* controlEntry(ControlRef ref) {
    WindowEntry* w = windowEntry(ref);
    if (!w || ref.control == 0) return nullptr;
    auto it = w->controls.find(ref.control);
    if (it == w->controls.end() || !it->second.widget) return nullptr;
    return &it->second;
}

// The widget a reference names: the window itself for control 0.
QWidget* widgetOf(ControlRef ref) {
    if (ref.control == 0) {
        WindowEntry* w = windowEntry(ref);
        return w ? w->widget.data() : nullptr;
    }
    ControlEntry* c = controlEntry(ref);
    return c ? c->widget.data() : nullptr;
}

} // namespace detail

namespace {

void raise(Handler handler, ControlRef source) {
    if (handler) handler(source);
}

QWidget* createControl(const ControlTemplate& design, QWidget* parent, ControlRef ref) {
    QWidget* w = nullptr;
    const QString text = fromUtf8(design.text);
    switch (design.kind) {
    case Kind::TransparentLabel: {
        auto* label = new TransparentLabel(parent, design.multiLine);
        label->setText(text);
        label->events.mouseDown = [ref, h = design.onMouseDown] { raise(h, ref); };
        w = label;
        break;
    }
    case Kind::ImageButton: {
        auto* button = new ImageButton(parent);
        button->setGeometry(design.left, design.top, design.width, design.height);
        if (design.picture) button->setPicture(design.picture());
        button->events.clicked = [ref, h = design.onClicked] { raise(h, ref); };
        w = button;
        break;
    }
    case Kind::StyledButton: {
        auto* button = new StyledButton(parent);
        button->setText(text);
        if (design.picture) button->setPicture(design.picture());
        button->events.clicked = [ref, h = design.onClicked] { raise(h, ref); };
        w = button;
        break;
    }
    case Kind::EditBox: {
        auto* box = new EditBox(parent, design);
        box->setText(text);
        // Every change of the content reports one content change; the copy workers read is
        // brought up to date before the handler runs, which may wake a worker to read it.
        editTexts().set(ref, toGbk(text));
        box->events.contentChanged = [box, ref, h = design.onContentChanged] {
            editTexts().set(ref, toGbk(box->text()));
            raise(h, ref);
        };
        QObject::connect(box, &QObject::destroyed, [ref] { editTexts().erase(ref); });
        w = box;
        break;
    }
    case Kind::CheckBox: {
        auto* box = new CheckBox(text, parent);
        box->events.clicked = [ref, h = design.onClicked] { raise(h, ref); };
        w = box;
        break;
    }
    case Kind::GroupBox:
        w = new GroupBox(text, parent);
        break;
    }
    w->setGeometry(design.left, design.top, design.width, design.height);
    if (auto* box = dynamic_cast<EditBox*>(w); box && !design.wholeText.empty())
        box->showWhole(fromUtf8(design.wholeText));
    w->setFocusPolicy(design.tabStop ? Qt::StrongFocus : Qt::NoFocus);
    w->hide();
    return w;
}

ControlRef buildWindow(const FormTemplate& form, QWidget* owner) {
    Registry& r = registry();
    const ControlRef ref{r.nextWindow++, 0};
    auto* window = new FormWindow(form, ref, owner);
    WindowEntry& entry = r.windows[ref.window];
    entry.widget = window;
    entry.form = &form;
    QObject::connect(window, &QObject::destroyed, [id = ref.window] {
        Registry& reg = registry();
        reg.windows.erase(id);
        if (reg.windows.empty() && reg.loopRunning) QCoreApplication::exit(0);
    });

    std::vector<std::pair<QWidget*, bool>> shown;
    for (const ControlTemplate& design : form.controls) {
        QWidget* parent = window;
        if (!design.container.empty()) {
            const ControlRef container = control(ref, design.container);
            if (QWidget* c = widgetOf(container)) parent = c;
        }
        const ControlRef cref{ref.window, entry.nextControl++};
        QWidget* w = createControl(design, parent, cref);
        w->lower(); // earlier controls lie on top
        entry.controls[cref.control] =
            ControlEntry{w, &design, {}, design.picture ? design.picture() : Picture{}};
        shown.emplace_back(w, design.visible);
    }
    for (auto [w, visible] : shown)
        w->setVisible(visible);

    window->setWindowTitle(fromUtf8(form.caption));
    if (form.icon) window->setWindowIcon(QPixmap::fromImage(decodedPicture(form.icon(), false)));
    window->setFixedSize(QSize(form.width, form.height).expandedTo(window->contentSize()));
    window->fitOuterSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        window->move(s.x() + (s.width() - form.width) / 2, s.y() + (s.height() - form.height) / 2);
    }
    return ref;
}

} // namespace

// ---- windows ----------------------------------------------------------------------------------

ControlRef loadWindow(const FormTemplate& form) {
    if (!isGuiThread()) return {};
    openHandOver();
    const ControlRef ref = buildWindow(form, form.taskbarButton ? nullptr : hiddenOwner());
    raise(form.onCreated, ref);
    if (QWidget* w = widgetOf(ref)) {
        w->show();
        return ref;
    }
    return {};
}

bool showModal(const FormTemplate& form) {
    if (!isGuiThread()) return false;
    const ControlRef ref = buildWindow(form, form.taskbarButton ? nullptr : hiddenOwner());
    QPointer<QWidget> window = widgetOf(ref);
    raise(form.onCreated, ref);
    if (!window) return true;

    std::vector<std::pair<QPointer<QWidget>, bool>> others;
    for (auto& [id, entry] : registry().windows) {
        if (id == ref.window || !entry.widget) continue;
        others.emplace_back(entry.widget.data(), entry.widget->isEnabled());
        entry.widget->setEnabled(false);
    }
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    window->activateWindow();
    loop.exec();
    for (auto& [w, wasEnabled] : others) {
        if (w) w->setEnabled(wasEnabled);
    }
    return true;
}

bool windowExists(ControlRef window) {
    return onGui([=] { return windowEntry(window) != nullptr; });
}

void closeWindow(ControlRef window) {
    callOnGui([=] {
        if (WindowEntry* w = windowEntry(window)) w->widget->close();
    });
}

void bringToFront(ControlRef window) {
    callOnGui([=] {
        WindowEntry* w = windowEntry(window);
        if (!w || !w->widget) return;
        QWidget* target = w->widget;
        if (!target->isEnabled()) {
            // The newest window that is not disabled is the modal one.
            for (auto it = registry().windows.rbegin(); it != registry().windows.rend(); ++it) {
                QWidget* other = it->second.widget;
                if (other && other->isEnabled() && other->isVisible()) {
                    target = other;
                    break;
                }
            }
        }
        if (!target->isVisible()) return; // still being built: it comes up by itself
        target->setWindowState((target->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        target->raise();
        target->activateWindow();
    });
}

ControlRef control(ControlRef window, std::string_view name) {
    return onGui([=] {
        WindowEntry* w = windowEntry(window);
        if (!w) return ControlRef{};
        for (const auto& [id, c] : w->controls) {
            if (c.design && c.design->name == name) return ControlRef{window.window, id};
        }
        return ControlRef{};
    });
}

ControlRef clone(ControlRef templateControl) {
    return onGui([=] {
        WindowEntry* w = windowEntry(templateControl);
        ControlEntry* t = controlEntry(templateControl);
        if (!w || !t) return ControlRef{};
        const ControlRef ref{templateControl.window, w->nextControl++};
        QWidget* widget = createControl(*t->design, t->widget->parentWidget(), ref);
        widget->stackUnder(t->widget);
        w->controls[ref.control] = ControlEntry{
            widget, t->design, {}, t->design->picture ? t->design->picture() : Picture{}};
        return ref;
    });
}

// ---- screens ----------------------------------------------------------------------------------

std::vector<Area> screenAreas() {
    std::vector<Area> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->geometry();
        areas.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    return areas;
}

namespace detail {
bool systemReportsPositions() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
bool (*positionsReported)() = systemReportsPositions;
} // namespace detail

bool windowPositionsReported() {
    return positionsReported();
}

} // namespace toolkit
